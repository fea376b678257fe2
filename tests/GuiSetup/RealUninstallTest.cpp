// The uninstall against a real dpkg database in a scratch root: the local service's package carries
// its own uninstall script, which removes that package; our helper runs it.
#include "RealInstallFixture.h"

#include "AppDelegate.h"
#include "UserDefaults.h"
#include "model/DisplaySwitches.h"
#include "wizard/DXAuthorization.h"
#include "wizard/Uninstall.h"

#include <QMainWindow>
#include <QSettings>

#include <cerrno>

namespace {

using Failure = AppDelegate::UninstallResult::Failure;

const QString kScript = QStringLiteral("/Library/Frameworks/Corvanti.framework/Resources/uninstall.sh");
const char* const kStaysInPlace = "info|uninstall: this program does not run from the installed package; it stays in place";

class RealUninstall : public RealInstall
{
protected:
    // The local service's package "corvanti-daemon" 2.0.1, installed through the helper, whose
    // uninstall script runs scriptBody.
    void InstallService(const QByteArray& scriptBody)
    {
        QString why;
        const QString deb = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti-daemon"), QStringLiteral("2.0.1"), &why,
                                             { { kScript, "#!/bin/sh\n" + scriptBody + "\n", 0755 } });
        ASSERT_FALSE(deb.isEmpty()) << why.toStdString();
        DXAuthorization direct(QStringList(), kHelper);
        ASSERT_EQ(DXHelper::installPackageWithPath(deb, direct), 0);
        ASSERT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
        ASSERT_TRUE(QFile::exists(ScriptPath()));
    }
    // The script that removes its own package from the scratch root.
    QByteArray RemovalScript() const
    {
        return "exec /usr/bin/dpkg --root='" + QFile::encodeName(m_root) + "' -r corvanti-daemon";
    }
    QString ScriptPath() const { return m_root + kScript; }
};

TEST_F(RealUninstall, RunsTheLocalServicesScriptWhichRemovesItsPackage)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    SpdlogCapture log;
    DXAuthorization direct(QStringList(), kHelper);
    const AppDelegate::UninstallResult result = runUninstall(direct);
    EXPECT_EQ(result.failure, Failure::None) << log.all();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
    EXPECT_FALSE(QFile::exists(ScriptPath()));
    const std::string executing = "info|setup: executing: `" + kHelper.toStdString() + " uninstall-service " + ScriptPath().toStdString() + "`";
    EXPECT_EQ(log.count(executing), 1u) << log.all();
    EXPECT_EQ(log.count("Removing corvanti-daemon (2.0.1)"), 1u) << log.all();
    // The tests do not run from the installed client package, so the client is left alone.
    EXPECT_EQ(log.count(kStaysInPlace), 1u) << log.all();
    EXPECT_EQ(log.count("remove-client"), 0u);
    EXPECT_EQ(log.count("error|"), 0u) << log.all();
}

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
        int status;
        const char* line;
    } cases[] = {
        { "the script fails", true, "exit 3", {}, kHelper, Failure::UninstallScript, 0, "error|setup: uninstall-service[" },
        { "no local service", false, {}, {}, kHelper, Failure::UninstallScript, 0, "No such file or directory" },
        { "prompt cancelled", true, {}, kRefusingLauncher, kHelper, Failure::AuthorizationCopyRights, 1, nullptr },
        { "no helper", true, {}, {}, m_temp.path() + QStringLiteral("/corvanti-admin"), Failure::AuthorizationCreate, ENOENT, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.installed) {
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
        EXPECT_EQ(log.count(" uninstall-service "), c.failure == Failure::UninstallScript ? 1u : 0u) << "runs only with consent";
        EXPECT_EQ(log.count(kStaysInPlace), 0u);
        EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty(), !c.installed);
        if (c.installed) {
            // Clears the scratch root for the next case.
            QProcess remove;
            remove.start(QStringLiteral("/usr/bin/dpkg"), { QStringLiteral("--root=") + m_root, QStringLiteral("-r"), QStringLiteral("corvanti-daemon") });
            ASSERT_TRUE(remove.waitForFinished(60000));
            ASSERT_EQ(remove.exitCode(), 0);
        }
    }
}

// The menu's uninstall, with the program's own runner: asks, runs the script through the helper
// (started directly, as the tests run as root), then says it is done.
class RealUninstallMenu : public RealUninstall
{
protected:
    void TearDown() override
    {
        DisplaySwitches::instance().setDefaults(nullptr);
        RealUninstall::TearDown();
    }

    QTemporaryDir m_settings;
    QMainWindow m_window;
    UserDefaults m_defaults{ std::make_unique<QSettings>(m_settings.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat) };
    AppDelegate m_delegate{ &m_window, { QStringLiteral("corvanti") }, m_defaults };
};

TEST_F(RealUninstallMenu, AnsweredYesRemovesTheLocalServiceThenSaysDone)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    CVAlert::Script alerts;
    SpdlogCapture log;

    alerts.setNextAnswer(CVAlert::SecondButtonReturn);
    m_delegate.uninstall();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
    EXPECT_EQ(log.count("uninstall-service"), 0u);

    alerts.setNextAnswer(CVAlert::FirstButtonReturn);
    m_delegate.uninstall();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
    EXPECT_EQ(log.count(kStaysInPlace), 1u) << log.all();
    EXPECT_EQ(log.count("error|"), 0u) << log.all();
    QTRY_COMPARE_WITH_TIMEOUT(alerts.shown().size(), 3, 10000);
    const CVAlert::Shown done = alerts.shown()[2];
    EXPECT_EQ(done.title, Localizer::localizedStringForKey(QStringLiteral("uninstall-title")));
    EXPECT_EQ(done.text, Localizer::localizedStringForKey(QStringLiteral("uninstall-done")));
    EXPECT_EQ(done.style, CVAlert::Style::Informational);
}

TEST_F(RealUninstallMenu, CancelledPromptLogsAndKeepsEverything)
{
    ASSERT_NO_FATAL_FAILURE(InstallService(RemovalScript()));
    m_delegate.setUninstallRunner([] {
        DXAuthorization refusing(kRefusingLauncher, kHelper);
        return runUninstall(refusing);
    });
    CVAlert::Script alerts;
    SpdlogCapture log;
    alerts.setNextAnswer(CVAlert::FirstButtonReturn);
    m_delegate.uninstall();
    EXPECT_EQ(log.count("error|uninstall: AuthorizationCopyRights failed with 1"), 1u) << log.all();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
    EXPECT_TRUE(QFile::exists(ScriptPath()));
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.shown().size(), 1) << "no done alert";
}

} // namespace
