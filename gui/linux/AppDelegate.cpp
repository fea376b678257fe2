/*
 * Carries the application from its launch to its quit and ties the delegate to its model and
 * bridge. Launching registers the defaults, starts the log, builds the pages and opens the splash
 * page, where the setup is shown or passed over. startCorvanti then starts the bridge with this
 * object as its delegate, and aboutToQuit leads to the stop. Another model belongs before the
 * launch, since setModel itself renews only the connections made by followModel.
 */
#include "AppDelegate.h"

#include "Alerts.h"
#include "bridge/CorvantiDll.h"
#include "settings/DefaultsFile.h"
#include "logging/GuiLog.h"
#include "settings/LaunchArguments.h"
#include "MainWindowGeometry.h"
#include "logging/SetupCorvantiLogger.h"
#include "logging/StartupReport.h"
#include "settings/UserDefaults.h"
#include "WindowTitle.h"
#include "model/DisplaySwitches.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "pages/CVPageController.h"
#include "pages/CVSplashPageController.h"
#include "platform/QuitOnSignals.h"
#include "wizard/Uninstall.h"

#include <QCoreApplication>
#include <QMainWindow>

AppDelegate::AppDelegate(QMainWindow* window, QStringList processArguments, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_arguments(std::move(processArguments))
    , m_defaults(defaults)
    , m_quitOnSignals(new QuitOnSignals(this))
    , m_model(Model::model())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    DisplaySwitches::instance().setDefaults(&m_defaults);
    if (window)
        CVAlert::setMainWindow(window);
    followModel();
    m_uninstallRunner = [] { return runUninstall(); };
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::skipsSetup() const
{
    return LaunchSkipsSetup(m_arguments);
}

void AppDelegate::setBridge(CorvantiDll* bridge)
{
    m_bridge = bridge;
    m_model->setBridge(bridge);
}

void AppDelegate::setModel(Model* model)
{
    disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The member is read directly, because bridge() would bring in the process's own bridge where
    // none was chosen.
    if (m_bridge)
        m_model->setBridge(m_bridge);
    followModel();
}

void AppDelegate::followModel()
{
    connect(m_model, &Model::redrawWindowRequested, this, [this] {
        if (!m_window)
            return;
        // The search covers nested widgets too; update() only schedules a repaint, so several
        // requests in a row can share one.
        for (QWidget* view : m_window->findChildren<QWidget*>())
            view->update();
    });
    connect(m_model, &Model::pageErrorRequested, this, [this](const QString& text) {
        if (CVPageController* page = activePageController())
            page->notifyError(text);
    });
}

// The process's instance is taken at the first call, unless setBridge gave one earlier. Code that
// reads m_bridge directly sees null until then.
CorvantiDll* AppDelegate::bridge()
{
    if (!m_bridge)
        m_bridge = CorvantiDll::instance();
    return m_bridge;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Comes first because the logger and the report below are both given these defaults.
    m_defaults.registerDefaults(ReadDefaultsFile(DefaultsFilePath()));
    SetupCorvantiLogger(m_defaults, this);
    LogStartupReport(m_defaults);
    if (!m_quitOnSignals->active())
        CVLogWarning("SIGTERM, SIGINT and SIGHUP are not caught: they end the application without its clean stop");
    setupPages();
    bindWindowTitle();
    CVSplashPageController* splash = activateSplash();
    if (skipsSetup())
        splash->doneSetup();
    else
        splash->showSetup();
}

void AppDelegate::bindWindowTitle()
{
    auto update = [this] {
        if (m_window)
            m_window->setWindowTitle(WindowTitle(m_model->loggedIn(), m_model->email()));
    };
    // The title depends on both keys, so both are observed. The immediate run here already reads
    // the two of them, and the second observer needs none.
    m_model->observe(ModelKey::loggedIn, this, update, ModelObject::ObserveStart::Now);
    m_model->observe(ModelKey::email, this, update);
}

void AppDelegate::startCorvanti()
{
    CVLogInfo("Starting corvanti...");
    bridge()->startWithDelegate(this);
    // The preferences item follows the start, so that its shortcut works before a menu opens.
    validateMenus();
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before the work starts, so that a second call, even one made during the stop, returns at
    // once.
    m_terminated = true;
    if (m_window)
        MainWindowGeometry::save(*m_window, m_defaults);
    CVLogInfo("Stopping Corvanti UI...");
    bridge()->stop();
    CVLogInfo("Corvanti UI stopped.");
}
