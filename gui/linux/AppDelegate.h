#pragma once

#include "bridge/CorvantiDllDelegate.h"

#include <QDateTime>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class CorvantiDll;
class CVAboutWC;
class CVDaemonErrorPageController;
class CVDevicesPageController;
class CVLoginPageController;
class CVPageController;
class CVPreferencesWC;
class CVServerErrorPageController;
class CVSplashPageController;
class CVUpgradePageController;
class Model;
class QAction;
class QMenuBar;
class QStackedWidget;
class QuitOnSignals;
class UserDefaults;

// The application's entry and exit (launch sequence, start of the bridge, clean termination,
// which SIGTERM and SIGINT reach too), the owner of the pages and the router between them,
// and the bridge's delegate: every event of the library lands here first.
class AppDelegate : public QObject, public CorvantiDllDelegate
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // processArguments: argv as the process got it, before Qt takes its own options out.
    AppDelegate(QMainWindow* window, QStringList processArguments, UserDefaults& defaults, QObject* parent = nullptr);
    ~AppDelegate() override;

    QMainWindow* window() const { return m_window; }
    UserDefaults& defaults() const { return m_defaults; }
    // "--no-setup" was given: the start-up setup is skipped and the bridge started directly.
    bool skipsSetup() const;

    // The bridge, the model and the clock in use: the process's own unless a test sets others
    // before the launch.
    CorvantiDll* bridge();
    void setBridge(CorvantiDll* bridge);
    Model* model() const { return m_model; }
    void setModel(Model* model);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Pages, in their order in the window.
    CVSplashPageController* splashController = nullptr;
    CVLoginPageController* loginController = nullptr;
    CVServerErrorPageController* serverErrorController = nullptr;
    CVDaemonErrorPageController* daemonErrorController = nullptr;
    CVUpgradePageController* upgradeController = nullptr;
    CVDevicesPageController* devicesController = nullptr;

    void setupPages();
    // The window title now and whenever the model's "loggedIn" or "email" changes.
    void bindWindowTitle();
    CVPageController* activePageController() const;
    // The page switch; nullptr when the page shown cannot be left now.
    CVPageController* activateController(CVPageController* controller);
    CVSplashPageController* activateSplash();
    CVLoginPageController* activateLogin();
    CVServerErrorPageController* activateNoServer();
    CVDaemonErrorPageController* activateNoDaemon();
    CVUpgradePageController* activateUpgrade();
    CVDevicesPageController* activateDevices();
    bool showOfflinePage() const;
    void showPageAfterSplash();
    bool upgradeRequired() const { return m_upgradeRequired; }
    void setUpgradeRequired(bool required) { m_upgradeRequired = required; }

    // CorvantiDllDelegate
    void corvantiLoginRequired(CorvantiDll* dll, const QJsonValue& serverError) override;
    void corvantiService(CorvantiDll* dll, const QJsonObject& status) override;
    void corvantiComputer(CorvantiDll* dll, const QJsonObject& compInfo) override;
    void corvantiEmailVersion(CorvantiDll* dll, const QJsonValue& email, const QJsonValue& serverVersion) override;
    void corvantiConnection(CorvantiDll* dll, const QJsonObject& event) override;
    void corvantiBanners(CorvantiDll* dll, const QJsonObject& banners) override;
    void corvantiEventsWaiting(CorvantiDll* dll, bool waiting) override;

    // The secondary windows, made at first use and kept for the life of the process.
    QPointer<CVPreferencesWC> preferencesController;
    QPointer<CVAboutWC> aboutController;

    // Puts the window where it was at the last stop; builds the main menu on it and translates
    // it (table "MainMenu").
    void awakeFromNib();
    // Account and log out only while logged in, the preferences once the bridge is started.
    bool validateMenuItem(const QAction* item) const;
    void validateMenus();

    // Where the logs are saved: given the proposed file name, the chosen path, or an empty
    // text when the user cancels. The save panel unless a test sets another.
    using SaveLogsChooser = std::function<QString(const QString& proposedName)>;
    void setSaveLogsChooser(SaveLogsChooser chooser) { m_saveLogsChooser = std::move(chooser); }

    // The privileged part of the uninstall (asking for administrator rights, the local
    // service's uninstall script, removing this application), run by the installer helper.
    struct UninstallResult
    {
        enum class Failure { None, AuthorizationCreate, AuthorizationCopyRights, UninstallScript, RemoveApplication };
        Failure failure = Failure::None;
        // The authorisation's status for the two authorisation failures.
        int status = 0;
    };
    using UninstallRunner = std::function<UninstallResult()>;
    void setUninstallRunner(UninstallRunner runner) { m_uninstallRunner = std::move(runner); }

public slots:
    void applicationDidFinishLaunching();
    // Logs "Starting corvanti..." and starts the bridge with this delegate.
    void startCorvanti();
    // Keeps the window's frame, logs "Stopping Corvanti UI...", stops the bridge, logs "Corvanti
    // UI stopped."; runs once, when the application is about to quit.
    void applicationWillTerminate();

    // Menu actions.
    void openAccount();
    void logOut();
    void showPreferences();
    void about();
    void saveLogs();
    void uninstall();
    void openHelp();

private:
    QList<CVPageController*> pages() const;
    void linkStep(bool connected);
    // The model's requests to the window: redraws and error notices on the page shown.
    void followModel();

    QPointer<QMainWindow> m_window;
    QStringList m_arguments;
    UserDefaults& m_defaults;
    QuitOnSignals* m_quitOnSignals;
    CorvantiDll* m_bridge = nullptr;
    Model* m_model;
    Clock m_clock;
    QPointer<QStackedWidget> m_tabView;
    CVPageController* m_prevPageController = nullptr;
    bool m_upgradeRequired = false;
    // When the link last came up with the login undecided; cleared by the next status.
    std::optional<QDateTime> m_linkUpAt;
    bool m_terminated = false;
    QPointer<QMenuBar> m_mainMenu;
    SaveLogsChooser m_saveLogsChooser;
    UninstallRunner m_uninstallRunner;
};
