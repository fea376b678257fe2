#include "AppDelegate.h"

#include "DefaultsFile.h"
#include "GuiLog.h"
#include "LaunchArguments.h"
#include "SetupCorvantiLogger.h"
#include "StartupReport.h"
#include "UserDefaults.h"
#include "WindowTitle.h"
#include "platform/QuitOnSignals.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QTimer>

namespace {

// The splash page starts the bridge this long after the setup has ended.
constexpr int kStartAfterSetupMs = 100;

} // namespace

AppDelegate::AppDelegate(QMainWindow* window, QStringList processArguments, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_arguments(std::move(processArguments))
    , m_defaults(defaults)
    , m_quitOnSignals(new QuitOnSignals(this))
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::skipsSetup() const
{
    return LaunchSkipsSetup(m_arguments);
}

void AppDelegate::setBridgeCalls(std::function<void()> start, std::function<void()> stop)
{
    m_startBridge = std::move(start);
    m_stopBridge = std::move(stop);
}

void AppDelegate::applicationDidFinishLaunching()
{
    m_defaults.registerDefaults(ReadDefaultsFile(DefaultsFilePath()));
    SetupCorvantiLogger(m_defaults, this);
    LogStartupReport(m_defaults);
    if (!m_quitOnSignals->active())
        CVLogWarning("SIGTERM and SIGINT are not caught: they end the application without its clean stop");
    if (m_window)
        m_window->setWindowTitle(WindowTitle(false, QString()));

    // Stands in for the splash page until the pages come: with "--no-setup" its doneSetup
    // starts the bridge, otherwise its showSetup runs the start-up setup first.
    if (skipsSetup())
        QTimer::singleShot(kStartAfterSetupMs, this, &AppDelegate::startCorvanti);
}

void AppDelegate::startCorvanti()
{
    CVLogInfo("Starting corvanti...");
    if (m_startBridge)
        m_startBridge();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    CVLogInfo("Stopping Corvanti UI...");
    if (m_stopBridge)
        m_stopBridge();
    CVLogInfo("Corvanti UI stopped.");
}
