// The start-up setup's decisions over a scripted package layer: which steps ask for permission,
// what is installed, when the application quits and what the user is told.
#include "SetupTestSupport.h"

#include "Alerts.h"
#include "text/Localizer.h"
#include "pages/CVSplashPageController.h"
#include "wizard/CVSetupSystem.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <atomic>

namespace {

// Stands in for the package layer: the plain fields are answers chosen by the test, the counters
// record what the setup asked for. The counters and the permission flag are atomic, so the setup
// may use them from another thread than the test's.
class ScriptedSetupSystem : public CVSetupSystem
{
public:
    // These fields are not atomic, so they have to be set before showSetup and left alone while
    // the setup runs.
    QSet<QString> receipts;
    bool current = false;
    bool bundled = true;
    bool script = true;
    int scriptResult = 0;
    bool grant = true;
    bool installSucceeds = true;

    std::atomic<int> prompts{ 0 };
    std::atomic<int> scriptRuns{ 0 };
    std::atomic<int> installs{ 0 };

    bool isPackageInstalledWithID(const QString& identifier) override { return receipts.contains(identifier); }
    bool isCorvantiPackageInstalled(const QString&) override { return current; }
    // An empty path means that no package is carried; the removal script's path below follows the
    // same rule.
    QString bundledPackagePath(const QString& name) override { return bundled ? QStringLiteral("/res/") + name + ".deb" : QString(); }
    QString driverRemovalScriptPath() override { return script ? QStringLiteral("/res/uninstall_dornix2_kext.sh") : QString(); }
    DXAuthorization::Outcome obtainAuthorization() override
    {
        // A permission already held is returned without counting, so "prompts" counts real
        // questions. Driver removal followed by an installation gives 1 when granted; after a
        // refusal nothing is held and the second request makes it 2.
        if (m_held)
            return { DXAuthorization::Status::Held, 0 };
        ++prompts;
        m_held = grant;
        return grant ? DXAuthorization::Outcome{ DXAuthorization::Status::Held, 0 }
                     : DXAuthorization::Outcome{ DXAuthorization::Status::CopyRightsFailed, 126 };
    }
    // Once released, the next request counts as a new prompt.
    void releaseAuthorization() override { m_held = false; }
    int runDriverRemovalScript() override
    {
        ++scriptRuns;
        return scriptResult;
    }
    bool installCorvantiPackage(const QString& name) override
    {
        EXPECT_EQ(name, QStringLiteral("daemon"));
        // Installing without a permission held at that moment fails the test, whatever the setup
        // shows at the end.
        EXPECT_TRUE(m_held.load());
        ++installs;
        return installSucceeds;
    }

private:
    std::atomic<bool> m_held{ false };
};

QString L(const char* key)
{
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

// How one run ended. If neither "done" nor "quit" is set, the run timed out.
struct Outcome
{
    bool done = false;
    bool quit = false;
    QList<CVAlert::Shown> alerts;
    QString firstStatus;   // right after showSetup returned
    QString lastStatus;
};

// Runs the setup to its end (the "setup-done" status or the quit).
Outcome RunSetup(const std::shared_ptr<ScriptedSetupSystem>& system)
{
    Outcome outcome;
    // Created before the setup starts, so that alerts are recorded from the first one on.
    CVAlert::Script alerts;
    CVSplashPageController splash(nullptr);
    splash.setSetupSystem(system);
    // Takes the place of the page's own quit, which would act on the test program's event loop.
    splash.setQuitAction([&outcome] { outcome.quit = true; });
    splash.showSetup();
    // Read before any events are processed here, so it is the status the user sees first.
    outcome.firstStatus = splash.statusText();
    // The wait calls this repeatedly. It also stores "done", so the outcome holds the state seen
    // at the last check.
    const auto finished = [&] {
        outcome.done = splash.statusText() == L("setup-done");
        return outcome.done || outcome.quit;
    };
    EXPECT_TRUE(QTest::qWaitFor(finished, 20000));
    outcome.lastStatus = splash.statusText();
    outcome.alerts = alerts.shown();
    return outcome;
}

// Runs the whole decision table: what is found on the system and how the user answers on one side,
// the numbers of prompts, script runs and installations on the other.
TEST(SetupFlow, Table)
{
    struct Case
    {
        const char* name;
        QSet<QString> receipts;
        bool current, bundled, grant, installSucceeds;
        int prompts, scriptRuns, installs;
        const char* alertText;   // nullptr: no alert; the setup ends with "setup-done"
    };
    const QString oldDriver = QStringLiteral("com.norwyn.pkg.dornix-driver");
    const QString core = QStringLiteral("com.norwyn.pkg.dornix.core");
    const QString oem = QStringLiteral("com.norwyn.pkg.dornix.oem");
    // Two rows show the order of steps. With the core product and the old driver, the driver is
    // removed (1 prompt, 1 script run) before the conflict ends the setup with 0 installations.
    // With the old driver and refusals, the first refusal does not quit; the setup asks again for
    // the installation and quits after the second.
    const Case cases[] = {
        { "all current: no prompt", {}, true, true, true, true, 0, 0, 0, nullptr },
        { "old driver and missing package: one permission for both", { oldDriver }, false, true, true, true, 1, 1, 1, nullptr },
        { "old driver, package current", { oldDriver }, true, true, true, true, 1, 1, 0, nullptr },
        { "conflicting product: alert then quit", { oem }, false, true, true, true, 0, 0, 0, "remove-talvex-text" },
        { "conflicting core product", { core, oldDriver }, false, true, true, true, 1, 1, 0, "remove-talvex-text" },
        { "refused permission: quit", {}, false, true, false, true, 1, 0, 0, "setup-failed-authorization" },
        { "old driver refused, then refused again: quit", { oldDriver }, false, true, false, true, 2, 0, 0, "setup-failed-authorization" },
        { "failed install: quit", {}, false, true, true, false, 1, 0, 1, "setup-failed-install" },
        { "no carried package: nothing to install, no prompt", {}, false, false, true, true, 0, 0, 0, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new system for each row, so the counters start at 0 and no permission is carried over.
        auto system = std::make_shared<ScriptedSetupSystem>();
        system->receipts = c.receipts;
        system->current = c.current;
        system->bundled = c.bundled;
        system->grant = c.grant;
        system->installSucceeds = c.installSucceeds;
        const Outcome outcome = RunSetup(system);
        EXPECT_EQ(system->prompts.load(), c.prompts);
        EXPECT_EQ(system->scriptRuns.load(), c.scriptRuns);
        EXPECT_EQ(system->installs.load(), c.installs);
        EXPECT_EQ(outcome.firstStatus, L("setup-verifying"));
        if (c.alertText) {
            EXPECT_TRUE(outcome.quit);
            EXPECT_FALSE(outcome.done);
            // Must stop the test on a mismatch, because the next line reads the first alert.
            ASSERT_EQ(outcome.alerts.size(), 1);
            EXPECT_EQ(outcome.alerts[0].text, L(c.alertText));
        } else {
            EXPECT_FALSE(outcome.quit);
            EXPECT_TRUE(outcome.done);
            EXPECT_TRUE(outcome.alerts.isEmpty());
        }
        // A failure during the installation leaves its status up while the user reads why.
        if (c.alertText && QByteArray(c.alertText).startsWith("setup-failed")) {
            EXPECT_EQ(outcome.lastStatus, L("setup-installing-daemon"));
        }
    }
}

// The script's status changes only the log line: 42 is logged as a needed reboot, 0 as a removed
// driver, and the setup reaches its end in both cases.
TEST(SetupFlow, RemovalScriptResultsAndLogLines)
{
    struct Case { int result; bool script; const char* line; };
    const Case cases[] = {
        { 42, true, "error|Reboot required" },
        { 0, true, "info|dornix2 driver uninstalled" },
    };
    for (const Case& c : cases) {
        SpdlogCapture log;
        auto system = std::make_shared<ScriptedSetupSystem>();
        system->receipts = { QStringLiteral("com.norwyn.pkg.dornix-driver") };
        // With the package current there is nothing to install, so the driver's removal is the
        // only step that needs permission.
        system->current = true;
        system->scriptResult = c.result;
        const Outcome outcome = RunSetup(system);
        EXPECT_TRUE(outcome.done);
        EXPECT_EQ(log.count(c.line), 1u) << log.all();
    }
    // A missing script: nothing run, the setup goes on.
    auto system = std::make_shared<ScriptedSetupSystem>();
    system->receipts = { QStringLiteral("com.norwyn.pkg.dornix-driver") };
    system->current = true;
    system->script = false;
    EXPECT_TRUE(RunSetup(system).done);
    EXPECT_EQ(system->scriptRuns.load(), 0);
}

// The launcher's status, 126 from the scripted system, must appear unchanged in the log, at the
// info level although the setup quits.
TEST(SetupFlow, RefusalLogsTheCopyRightsLine)
{
    SpdlogCapture log;
    auto system = std::make_shared<ScriptedSetupSystem>();
    system->grant = false;
    EXPECT_TRUE(RunSetup(system).quit);
    EXPECT_EQ(log.count("info|setup: AuthorizationCopyRights failed with 126"), 1u) << log.all();
}

// At launch the setup runs before the application's event loop does. The page's own quit,
// asked for then, ends that loop as soon as it runs.
TEST(SetupFlow, QuitAskedBeforeTheEventLoopRunsEndsIt)
{
    // Both rows lead to a quit, one through a conflicting product and one through a refused
    // permission.
    struct Case
    {
        const char* name;
        QSet<QString> receipts;
        bool grant;
    };
    const Case cases[] = {
        { "conflicting product", { QStringLiteral("com.norwyn.pkg.dornix.oem") }, true },
        { "refused permission", {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVAlert::Script alerts;
        auto system = std::make_shared<ScriptedSetupSystem>();
        system->receipts = c.receipts;
        system->grant = c.grant;
        CVSplashPageController splash(nullptr);
        // No quit action is set here, unlike in RunSetup, so the page's built-in quit is what gets
        // tested.
        splash.setSetupSystem(system);
        // The event loop is not running yet. Qt ignores a request to exit made at such a time, so
        // the quit has to be still pending when exec starts.
        splash.showSetup();

        // Without this timer a lost quit would leave exec running for ever. After 20 seconds it
        // ends the loop with 1, which differs from the 0 of a proper quit.
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&guardFired] {
            guardFired = true;
            QCoreApplication::exit(1);
        });
        guard.start(20000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_FALSE(guardFired) << "the quit was lost";
        // The user has been told the reason once before the application ends.
        EXPECT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(system->installs.load(), 0);
    }
}

} // namespace
