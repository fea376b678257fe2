// The uninstall against a real dpkg database in a scratch root: the local service's package carries
// its own uninstall script, which removes that package; our helper runs it.
#include "RealInstallFixture.h"

#include "AppDelegate.h"
#include "settings/UserDefaults.h"
#include "model/DisplaySwitches.h"
#include "wizard/DXAuthorization.h"
#include "wizard/Uninstall.h"

#include <QMainWindow>
#include <QSettings>

#include <cerrno>

namespace {

using Failure = AppDelegate::UninstallResult::Failure;

// The leading slash lets the path serve twice: as it stands for the file inside the package, and
// appended to the scratch root for the installed file.
const QString kScript = QStringLiteral("/Library/Frameworks/Corvanti.framework/Resources/uninstall.sh");
// A successful service removal still ends with this line in these tests, and an earlier failure
// must not reach it. Its count therefore shows how far an uninstall went.
const char* const kNotFromThePackage = "error|uninstall: this program does not run from the installed package, so it cannot remove itself";

// Adds to the install fixture a service package that contains its own uninstall script. Tests
// choose the script's body, so the removal can succeed or fail as they need.
class RealUninstall : public RealInstall
{
protected:
    // The local service's package "corvanti-daemon" 2.0.1, installed through the helper, whose
    // uninstall script runs scriptBody.
    void InstallService(const QByteArray& scriptBody)
    {
        // The steps depend on each other: build the package, enter it in the installer table, then
        // install it through the helper, which accepts only files from that table.
        QString why;
        const QString deb = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti-daemon"), QStringLiteral("2.0.1"), &why,
                                             { { kScript, "#!/bin/sh\n" + scriptBody + "\n", 0755 } });
        ASSERT_FALSE(deb.isEmpty()) << why.toStdString();
        // A fatal assertion leaves only the function it is in. This wrapper makes a failure inside
        // CarryPackage stop InstallService too, and callers wrap InstallService for the same
        // reason.
        ASSERT_NO_FATAL_FAILURE(CarryPackage(QStringLiteral("daemon"), QStringLiteral("corvanti-daemon"),
                                             QStringLiteral("corvanti-daemon_2.0.1_all"), QStringLiteral("2.0.1"), deb));
        DXAuthorization direct(QStringList(), m_helper);
        ASSERT_EQ(DXHelper::installPackageWithPath(CarriedPath(QStringLiteral("corvanti-daemon_2.0.1_all")), direct), 0);
        ASSERT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
        ASSERT_TRUE(QFile::exists(ScriptPath()));
    }
    // The script that removes its own package from the scratch root.
    QByteArray RemovalScript() const
    {
        // With exec, dpkg replaces the shell, so no shell is left reading a script that dpkg is
        // deleting, and dpkg's exit status becomes the script's. The quotes keep a root path with
        // spaces in one piece.
        return "exec /usr/bin/dpkg --root='" + QFile::encodeName(m_root) + "' -r corvanti-daemon";
    }
    QString ScriptPath() const { return m_root + kScript; }
};

// The uninstall has two stages: the service's script removes its package, then the client is to be
// removed. The first succeeds here and the second is turned down, so the result is a failure
// although the service is gone.
TEST_F(RealUninstall, RunsTheLocalServicesScriptWhichRemovesItsPackage)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    SpdlogCapture log;
    DXAuthorization direct(QStringList(), m_helper);
    const AppDelegate::UninstallResult result = runUninstall(direct);
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
    EXPECT_FALSE(QFile::exists(ScriptPath()));
    // The script's place is the helper's own; only the test build is told of the scratch places.
    const std::string executing = "info|setup: executing: `" + m_helper.toStdString() + " uninstall-service --root " +
                                  m_root.toStdString() + " --resources " + m_resources.toStdString() + "`";
    EXPECT_EQ(log.count(executing), 1u) << log.all();
    // This is dpkg's own message, so the output of the script's command reaches the log through
    // the helper.
    EXPECT_EQ(log.count("Removing corvanti-daemon (2.0.1)"), 1u) << log.all();
    // The tests do not run from the installed client package, which therefore stays: a failure.
    EXPECT_EQ(result.failure, Failure::RemoveApplication) << log.all();
    EXPECT_EQ(log.count(kNotFromThePackage), 1u) << log.all();
    // The client's removal is not even requested from the helper once the program is found to run
    // from elsewhere.
    EXPECT_EQ(log.count("remove-client"), 0u);
}

// Each row stops the uninstall before the service is removed, at the script, at the permission
// prompt or at the helper itself, and the kind of failure must tell which.
TEST_F(RealUninstall, FailuresLeaveTheLocalServiceInstalled)
{
    const struct Case
    {
        const char* what;
        bool installed;
        QByteArray script;
        QStringList launcher;
        QString helper;
        Failure failure;
        // Holds the launcher's status for a refused prompt or the errno value for a helper that is
        // not there. A failed script gives 0 here, even when it exits with 3.
        int status;
        const char* line;
    } cases[] = {
        { "the script fails", true, "exit 3", {}, m_helper, Failure::UninstallScript, 0, "error|setup: uninstall-service[" },
        { "no local service", false, {}, {}, m_helper, Failure::UninstallScript, 0, "No such file or directory" },
        { "prompt cancelled", true, {}, kRefusingLauncher, m_helper, Failure::AuthorizationCopyRights, 1, nullptr },
        { "no helper", true, {}, {}, m_temp.path() + QStringLiteral("/corvanti-admin"), Failure::AuthorizationCreate, ENOENT, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.installed) {
            // An empty body in the table means the working removal script, so in those rows the
            // failure cannot come from the script.
            ASSERT_NO_FATAL_FAILURE(InstallService(c.script.isEmpty() ? RemovalScript() : c.script));
        }
        SpdlogCapture log;
        DXAuthorization authorization(c.launcher, c.helper);
        const AppDelegate::UninstallResult result = runUninstall(authorization);
        EXPECT_EQ(result.failure, c.failure) << log.all();
        EXPECT_EQ(result.status, c.status);
        if (c.line) {
            EXPECT_EQ(log.count(c.line), 1u) << log.all();
        }
        // The spaces on both sides pick out the logged command line; the error line has
        // "uninstall-service[" and does not match. One match means the helper was told to run the
        // script, none that it was stopped earlier.
        EXPECT_EQ(log.count(" uninstall-service "), c.failure == Failure::UninstallScript ? 1u : 0u) << "runs only with consent";
        EXPECT_EQ(log.count(kNotFromThePackage), 0u);
        EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty(), !c.installed);
        if (c.installed) {
            // Clears the scratch root for the next case.
            QProcess remove;
            // Uses dpkg directly, since the uninstall under test has just failed. Without this
            // step the row that expects no local service would find the one from the row before.
            remove.start(QStringLiteral("/usr/bin/dpkg"), { QStringLiteral("--root=") + m_root, QStringLiteral("-r"), QStringLiteral("corvanti-daemon") });
            ASSERT_TRUE(remove.waitForFinished(60000));
            ASSERT_EQ(remove.exitCode(), 0);
        }
    }
}

// The package stays registered while its script is replaced by a link to the secret file. The
// helper must stop at the link, so the contents stay out of the log and the package stays
// installed.
TEST_F(RealUninstall, ALinkInPlaceOfTheScriptIsNotFollowed)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    ASSERT_TRUE(QFile::remove(ScriptPath()));
    ASSERT_TRUE(QFile::link(MakeSecret(), ScriptPath()));
    SpdlogCapture log;
    DXAuthorization direct(QStringList(), m_helper);
    EXPECT_EQ(runUninstall(direct).failure, Failure::UninstallScript);
    EXPECT_EQ(log.count("uninstall.sh: a symbolic link"), 1u) << log.all();
    EXPECT_EQ(log.count("SECRET-HASH"), 0u) << log.all();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
}

// The menu's uninstall with the real runner: asks, runs the script through the helper (started
// directly, as the tests run as root), then says how it ended; the program stays open on failure.
class RealUninstallMenu : public RealUninstall
{
protected:
    void SetUp() override
    {
        RealUninstall::SetUp();
        // The runner reads m_authorization when the menu action calls it, not now. A test may
        // replace the runner before calling uninstall.
        m_delegate.setUninstallRunner([this] { return runUninstall(m_authorization); });
    }
    void TearDown() override
    {
        // The switches are one shared instance that outlives the test, while m_defaults dies with
        // the fixture just after TearDown. The pointer is dropped while its target still exists.
        DisplaySwitches::instance().setDefaults(nullptr);
        RealUninstall::TearDown();
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // settings file in it, and the window and defaults must outlive the delegate that refers to
    // them.
    QTemporaryDir m_settings;
    QMainWindow m_window;
    UserDefaults m_defaults{ std::make_unique<QSettings>(m_settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat) };
    AppDelegate m_delegate{ &m_window, { QStringLiteral("corvanti") }, m_defaults };
    DXAuthorization m_authorization{ QStringList(), m_helper };
};

TEST_F(RealUninstallMenu, AnsweredYesRemovesTheLocalServiceButNotAProgramOutsideThePackage)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    CVAlert::Script alerts;
    SpdlogCapture log;

    // The second button declines. The package must still be there and the helper must not have
    // been called.
    alerts.setNextAnswer(CVAlert::SecondButtonReturn);
    m_delegate.uninstall();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
    EXPECT_EQ(log.count("uninstall-service"), 0u);

    alerts.setNextAnswer(CVAlert::FirstButtonReturn);
    m_delegate.uninstall();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
    EXPECT_EQ(log.count(kNotFromThePackage), 1u) << log.all();
    EXPECT_EQ(log.count("error|Failed to move application to trash"), 1u) << log.all();
    // The three alerts are the declined question, the accepted question and the failure message,
    // which is why the failure is read at index 2.
    ASSERT_EQ(alerts.shown().size(), 3);
    const CVAlert::Shown failed = alerts.shown()[2];
    EXPECT_EQ(failed.title, Localizer::localizedStringForKey(QStringLiteral("uninstall-title")));
    EXPECT_EQ(failed.text, Localizer::localizedStringForKey(QStringLiteral("uninstall-failed")));
    // Lets queued events run, so that a late success message would show up in the count below.
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.shown().size(), 3) << "no done alert";
}

TEST_F(RealUninstallMenu, CancelledPromptSaysSoAndKeepsEverything)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    // Replaces the runner from SetUp with one whose launcher refuses. The helper path is copied
    // into the lambda, and the authorisation lives only for the one call.
    m_delegate.setUninstallRunner([helper = m_helper] {
        DXAuthorization refusing(kRefusingLauncher, helper);
        return runUninstall(refusing);
    });
    CVAlert::Script alerts;
    SpdlogCapture log;
    alerts.setNextAnswer(CVAlert::FirstButtonReturn);
    m_delegate.uninstall();
    EXPECT_EQ(log.count("error|uninstall: AuthorizationCopyRights failed with 1"), 1u) << log.all();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
    EXPECT_TRUE(QFile::exists(ScriptPath()));
    // Here there is one question and one failure message, so the failure is at index 1.
    ASSERT_EQ(alerts.shown().size(), 2);
    EXPECT_EQ(alerts.shown()[1].text, Localizer::localizedStringForKey(QStringLiteral("uninstall-failed-authorization")));
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.shown().size(), 2) << "no done alert";
}

} // namespace
