/*
 * Builds the main menu, keeps its items enabled or disabled to match the state, and carries out
 * their actions. validateMenuItem decides by an action's object name, and several actions test the
 * same condition again before they work. Results reach the user through the page shown at that
 * moment, or through a modal alert for the uninstall. Log out and the file manager's reply end in
 * callbacks, which look up the active page when they run and do without a notice if there is none.
 */
#include "AppDelegate.h"

#include "Alerts.h"
#include "bridge/CorvantiDll.h"
#include "CorvantiSite.h"
#include "logging/GuiLog.h"
#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "MainMenu.h"
#include "MainWindowGeometry.h"
#include "logging/SavedLogs.h"
#include "about/CVAboutWC.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "pages/CVPageController.h"
#include "pages/CVSplashPageController.h"
#include "platform/FileManagerReveal.h"
#include "prefs-window/CVPreferencesWC.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QUrl>

namespace {

const QLatin1String kZipProgram("/usr/bin/zip");

// A failed uninstall says so; the program stays open.
void RunUninstallFailedAlert(const char* textKey)
{
    // No button is added, so runModal supplies OK; its answer is not needed.
    const std::unique_ptr<CVAlert> alert =
        CVAlert::alertWithTitle(Localizer::localizedStringForKey(QStringLiteral("uninstall-title")),
                                Localizer::localizedStringForKey(QString::fromLatin1(textKey)));
    alert->setStyle(CVAlert::Style::Critical);
    alert->runModal();
}

// Returns the chosen path, or an empty string on cancel, which saveLogs takes as a request to
// stop. A name typed without a suffix gets one: "logs" becomes "logs.zip".
QString ChooseArchiveFile(QWidget* parent, const QString& proposedName)
{
    QFileDialog panel(parent, Localizer::localizedStringForKey(QStringLiteral("save-logs-as")));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QStringLiteral("*.zip *.ZIP"));
    panel.setDefaultSuffix(QStringLiteral("zip"));
    panel.setDirectory(QDir::homePath());
    panel.selectFile(proposedName);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().constFirst();
}

} // namespace

void AppDelegate::awakeFromNib()
{
    if (!m_window)
        return;
    MainWindowGeometry::restore(*m_window, m_defaults);
    m_mainMenu = m_window->menuBar();
    // The order matters from here: the items must exist before they can be translated, and the
    // submenus before their aboutToShow signals can be connected below.
    BuildMainMenu(m_mainMenu, *this, m_defaults);
    Localizer::localizeMenu(m_mainMenu, QStringLiteral("MainMenu"), QStringLiteral("MainMenu"));
    // Items are checked when their menu opens, when the login changes and when the bridge
    // starts, so that their shortcuts follow too.
    for (QMenu* menu : m_mainMenu->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &AppDelegate::validateMenus);
    // The observer also runs once now, which gives the items their first state. The preferences
    // stay disabled at this point unless the bridge has started; startCorvanti validates again for
    // them.
    m_model->observe(ModelKey::loggedIn, this, [this] { validateMenus(); }, ModelObject::ObserveStart::Now);
    // A web page that the desktop does not open: the page shown names its address, so that
    // the user can open it by hand.
    CorvantiSite::setFailureNotice([self = QPointer<AppDelegate>(this)](const QUrl& url) {
        // The notice is a stored callback that can outlive this delegate; the QPointer is then
        // null and nothing is shown.
        CVPageController* page = self ? self->activePageController() : nullptr;
        if (page) {
            page->notifyError(Localizer::localizedStringForKey(QStringLiteral("open-url-failed-error"))
                                  .replace(QLatin1String("{url}"), url.toDisplayString()));
        }
    });
}

// Names must match the object names given when the menu is built; an item with another name is
// enabled. The bridge is read from the member, so that checking a menu does not bring one into
// being.
bool AppDelegate::validateMenuItem(const QAction* item) const
{
    const QString action = item->objectName();
    if (action == QLatin1String("openAccount") || action == QLatin1String("logOut"))
        return m_model->loggedIn();
    if (action == QLatin1String("showPreferences"))
        return m_bridge && m_bridge->started();
    return true;
}

void AppDelegate::validateMenus()
{
    if (!m_mainMenu)
        return;
    for (QAction* item : m_mainMenu->findChildren<QAction*>()) {
        // An entry that opens a submenu is left as it is, so the submenu can still be opened when
        // its items are disabled.
        if (!item->menu() && !item->isSeparator())
            item->setEnabled(validateMenuItem(item));
    }
}

void AppDelegate::openAccount()
{
    // Tested again here because the slot can be called without going through the menu item.
    if (!m_model->loggedIn())
        return;
    CorvantiSite::openURL(CorvantiSite::loginUserURL(), m_model->email());
}

// Asks the service to log this computer out and changes the model only in the success callback. On
// failure the model stays logged in and the active page shows the error.
void AppDelegate::logOut()
{
    if (!m_model->loggedIn())
        return;
    // The request is made for a node id, so without a local node there is nothing to send.
    const NodePtr local = m_model->localNode();
    if (!local)
        return;
    bridge()->logoutComputer(local->nodeId())->subscribe(
        this,
        [this](const QJsonValue&) {
            m_model->logOut();
            // A page with a running operation stays; its own result decides what comes next.
            if (CVSplashPageController* splash = activateSplash())
                splash->showPleaseWait();
        },
        [this](const CVOperationError&) {
            if (CVPageController* page = activePageController())
                page->notifyError(Localizer::localizedStringForKey(QStringLiteral("logout-failed-error")));
        });
}

// Holds to the same condition as the menu item, so the window is made with a bridge that is set
// and started.
void AppDelegate::showPreferences()
{
    if (!(m_bridge && m_bridge->started()))
        return;
    // Made once and used again at later openings; the QPointer makes a new one possible if the
    // window was destroyed meanwhile.
    if (!preferencesController) {
        preferencesController = new CVPreferencesWC(m_bridge, m_window);
        // With no main window to pass on, the preferences window is tied to this delegate and
        // deleted after it.
        if (!m_window)
            connect(this, &QObject::destroyed, preferencesController, &QObject::deleteLater);
    }
    // Read once per opening: the first loading reads already, and a window in use keeps what
    // the user is typing.
    const bool reload = preferencesController->isWindowLoaded() && !preferencesController->isVisible();
    // The reload is decided before this call, since showing changes what it depends on. The first
    // opening gives false because nothing was loaded, reopening a closed window gives true, and a
    // window already open gives false.
    preferencesController->showWindow();
    if (reload)
        preferencesController->setupUI();
}

// Follows the same pattern as the preferences, but has no condition and no reload.
void AppDelegate::about()
{
    if (!aboutController) {
        aboutController = new CVAboutWC(m_model, m_window);
        if (!m_window)
            connect(this, &QObject::destroyed, aboutController, &QObject::deleteLater);
    }
    aboutController->showWindow();
}

void AppDelegate::saveLogs()
{
    // The clock's default is UTC, so the time is turned into local time for the proposed file
    // name.
    const QString proposedName = SavedLogs::proposedName(m_clock().toLocalTime());
    // A chooser that was set replaces the dialog entirely, and its empty answer counts as a cancel
    // too.
    const QString chosen = m_saveLogsChooser ? m_saveLogsChooser(proposedName) : ChooseArchiveFile(m_window, proposedName);
    if (chosen.isEmpty())
        return;
    const QStringList arguments = SavedLogs::zipArguments(SavedLogs::logFolders());
    if (SavedLogs::writeArchive(kZipProgram, arguments, chosen) != SavedLogs::Result::Saved)
        return;
    // Prepared once for both notices; the archive itself is written and revealed under the
    // unchanged name.
    const QString path = isolatedText(QDir::toNativeSeparators(chosen));
    // This notice comes before the file manager is asked, so the callback's text about the folder
    // can follow it.
    if (CVPageController* page = activePageController())
        page->notifyInfo(Localizer::localizedStringForKey(QStringLiteral("logs-saved")).replace(QLatin1String("{path}"), path));
    // The desktop may show neither the file nor its folder: the page then names the folder.
    RevealFileInFileManager(chosen, QDBusConnection::sessionBus(), [self = QPointer<AppDelegate>(this), path](const QString& folder) {
        // The reply can come after the delegate is gone, hence the check of the QPointer before
        // the page is asked for.
        CVPageController* page = self ? self->activePageController() : nullptr;
        if (page) {
            // In one pass, so that neither name's text is taken for the other's placeholder.
            page->notifyInfo(Localizer::localizedStringForKey(QStringLiteral("logs-saved-folder-not-shown"))
                                 .replace(QLatin1String("{path}"), QLatin1String("%1"))
                                 .replace(QLatin1String("{folder}"), QLatin1String("%2"))
                                 .arg(path, isolatedText(QDir::toNativeSeparators(folder))));
        }
    });
}

// Asks first, then runs the privileged part and reports its outcome. Each failure is logged, shown
// in an alert and leaves the program running; only success goes on to the closing message and the
// quit.
void AppDelegate::uninstall()
{
    const std::unique_ptr<CVAlert> question =
        CVAlert::alertWithTitle(Localizer::localizedStringForKey(QStringLiteral("uninstall-title")),
                                Localizer::localizedStringForKey(QStringLiteral("uninstall-text")),
                                Localizer::localizedStringForKey(QStringLiteral("Yes")),
                                Localizer::localizedStringForKey(QStringLiteral("No")));
    if (question->runModal() != CVAlert::FirstButtonReturn)
        return;
    // The constructor sets a runner, so this branch is met only after setUninstallRunner was given
    // an empty one.
    if (!m_uninstallRunner) {
        CVLogError("uninstall: no privileged helper is available");
        RunUninstallFailedAlert("uninstall-failed");
        return;
    }
    const UninstallResult result = m_uninstallRunner();
    // Every failure returns from within the switch, so only None reaches the code after it. The
    // status is logged for the two authorisation failures alone, as it has a meaning only for
    // them.
    switch (result.failure) {
    case UninstallResult::Failure::AuthorizationCreate:
        CVLogError("uninstall: AuthorizationCreate failed with {}", result.status);
        RunUninstallFailedAlert("uninstall-failed-authorization");
        return;
    case UninstallResult::Failure::AuthorizationCopyRights:
        CVLogError("uninstall: AuthorizationCopyRights failed with {}", result.status);
        RunUninstallFailedAlert("uninstall-failed-authorization");
        return;
    case UninstallResult::Failure::UninstallScript:
        CVLogError("Failed to run uninstall script");
        RunUninstallFailedAlert("uninstall-failed");
        return;
    case UninstallResult::Failure::RemoveApplication:
        CVLogError("Failed to move application to trash");
        RunUninstallFailedAlert("uninstall-failed");
        return;
    case UninstallResult::Failure::None:
        break;
    }
    // Queued, so that the message and the quit run from the event loop after this slot has
    // returned. With this object as the context, the call is dropped if the delegate is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [] {
            const std::unique_ptr<CVAlert> done =
                CVAlert::alertWithTitle(Localizer::localizedStringForKey(QStringLiteral("uninstall-title")),
                                        Localizer::localizedStringForKey(QStringLiteral("uninstall-done")));
            done->setStyle(CVAlert::Style::Informational);
            done->runModal();
            // Reached once the message is closed, whatever the answer. Quitting emits aboutToQuit,
            // through which applicationWillTerminate saves the window's geometry and stops the
            // bridge.
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}

void AppDelegate::openHelp()
{
    CorvantiSite::openHelp();
}
