// The setup against a real dpkg database in a scratch root.
#include "RealInstallFixture.h"

namespace {

// The missing file has to be noticed before permission is sought: the launcher here refuses, so
// the expected result cannot depend on a grant.
TEST_F(RealInstall, MissingPackageFileAsksNothing)
{
    DXAuthorization refusing(kRefusingLauncher, m_helper);
    SpdlogCapture log;
    EXPECT_EQ(DXHelper::installPackageWithPath(m_resources + QStringLiteral("/missing.deb"), refusing), 2);
    // The text after the colon is the bare file name, so a log line holding the whole path would
    // not match.
    EXPECT_EQ(log.count("error|setup: unable to find package: missing.deb"), 1u);
}

// Two starts against one scratch root: the first installs into the empty database, the second
// reads back what the first left there and has nothing to do.
TEST_F(RealInstall, InstallsThroughTheHelperThenFindsItCurrent)
{
    Carry(QStringLiteral("2.0.1"));
    {
        // The capture ends with this block. Otherwise the "installing package" line of the first
        // start would still be counted when the second start expects none.
        SpdlogCapture log;
        // An empty launcher starts the helper directly, without a permission prompt in between.
        const Start first = RunSetup({});
        EXPECT_TRUE(first.done) << log.all();
        EXPECT_EQ(log.count("info|setup: daemon is not installed yet. Installing version 2.0.1"), 1u) << log.all();
        EXPECT_EQ(log.count("info|setup: installing package: corvanti-daemon_2.0.1_all.deb"), 1u) << log.all();
        EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
        // The version above comes from the package database; this file shows that the contents
        // were unpacked into the scratch root as well.
        EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/usr/share/corvanti-daemon/version")));
    }
    // The second start asks nothing (its launcher would refuse).
    Carry(QStringLiteral("2.0.1"), false);
    SpdlogCapture log;
    const Start second = RunSetup(kRefusingLauncher);
    EXPECT_TRUE(second.done) << log.all();
    // Equal versions end in "Skipping" although this start carries no package file, so the
    // comparison needs only the carried version and the database.
    EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.1, version installed 2.0.1. Skipping."), 1u) << log.all();
    EXPECT_EQ(log.count("installing package"), 0u);
}

// The order of versions decides, not mere difference: 2.0.1 over 2.0.9 is skipped, 2.0.10 over
// 2.0.9 is installed.
TEST_F(RealInstall, OlderCarriedVersionIsSkippedNewerIsInstalled)
{
    Carry(QStringLiteral("2.0.9"));
    ASSERT_TRUE(RunSetup({}).done);
    Carry(QStringLiteral("2.0.1"));
    {
        SpdlogCapture log;
        // The launcher would refuse, so reaching the end shows that an older carried version leads
        // to no request for permission.
        EXPECT_TRUE(RunSetup(kRefusingLauncher).done);
        EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.1, version installed 2.0.9. Skipping."), 1u) << log.all();
        EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.9"));
    }
    // Compared as text, "2.0.10" sorts before "2.0.9" because '1' is less than '9', and the update
    // would be skipped. The numeric parts have to be compared as numbers: 10 is greater than 9.
    Carry(QStringLiteral("2.0.10"));
    SpdlogCapture log;
    EXPECT_TRUE(RunSetup({}).done);
    EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.10, version installed 2.0.9. Updating."), 1u) << log.all();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.10"));
}

// With nothing installed and no package file at hand, the setup logs an error but still finishes.
// The user sees no alert and is not asked for permission.
TEST_F(RealInstall, NoCarriedPackageGoesOnWithoutAsking)
{
    Carry(QStringLiteral("2.0.1"), false);
    SpdlogCapture log;
    const Start start = RunSetup(kRefusingLauncher);
    EXPECT_TRUE(start.done);
    EXPECT_TRUE(start.alerts.isEmpty());
    EXPECT_EQ(log.count("error|setup: no bundled package of daemon; going on without installing it"), 1u) << log.all();
}

// Permission is granted here and the installation itself fails, which must give the install alert
// and not the authorisation one.
TEST_F(RealInstall, FailedInstallQuitsAfterSayingWhy)
{
    Carry(QStringLiteral("2.0.1"));
    // A package file that others may change is refused by the helper.
    ASSERT_EQ(::chmod(QFile::encodeName(DXHelper::bundledPackagePath(QStringLiteral("daemon"))).constData(), 0666), 0);
    SpdlogCapture log;
    const Start start = RunSetup({});
    EXPECT_TRUE(start.quit);
    // A fatal assertion, because the next line reads the first element and an empty list would
    // make that access invalid.
    ASSERT_EQ(start.alerts.size(), 1);
    EXPECT_EQ(start.alerts[0].text, Localizer::localizedStringForKey(QStringLiteral("setup-failed-install")));
    EXPECT_EQ(log.count("error|setup: installer["), 1u) << log.all();
    EXPECT_EQ(log.count("writable by others than root"), 1u) << log.all();
    // The database has no entry for the package, so the refusal left nothing half installed.
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
}

// Each row changes one property of the script at its fixed place. The accepted row passes on the
// script's own status, 42, while the refused rows give 125 with a reason in the log.
TEST_F(RealInstall, HelperRunsTheDriverScriptOnlyFromItsPlaceAndOnlyRootsAlone)
{
    DXAuthorization direct(QStringList(), m_helper);
    const QString secret = MakeSecret();
    const QString script = m_resources + QStringLiteral("/uninstall_dornix2_kext.sh");
    // The field "result" is the status expected from the run, and "line" is a piece of the log
    // that must occur exactly once.
    struct Case { const char* what; int mode; uid_t owner; bool link; int result; const char* line; };
    const Case cases[] = {
        // The script's own status; it runs in / whatever the caller's working folder.
        { "root's alone", 0755, 0, false, 42, "error|setup: log:\n/\n" },
        { "group may write", 0775, 0, false, 125, "writable by others than root" },
        { "not root's", 0755, 65534, false, 125, "not owned by root" },
        { "a link to a root-owned file", 0755, 0, true, 125, "uninstall_dornix2_kext.sh: a symbolic link" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous row left, since a link cannot be created over an existing file.
        // If the path is a link, the link goes and its target stays.
        QFile::remove(script);
        if (c.link) {
            ASSERT_TRUE(QFile::link(secret, script));
        } else {
            ASSERT_TRUE(ScratchWrite(script, "pwd; exit 42\n"));
            // The mode is set explicitly because the umask applies when a file is created: with
            // umask 022, a requested 0775 would come out as 0755 and the group row would test
            // nothing.
            ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), c.mode), 0);
            ASSERT_EQ(::chown(QFile::encodeName(script).constData(), c.owner, 0), 0);
        }
        SpdlogCapture log;
        EXPECT_EQ(DXHelper::runDriverRemovalScript(direct), c.result) << log.all();
        EXPECT_EQ(log.count(c.line), 1u) << log.all();
        // The link points at the secret file, so neither its contents nor a shell error quoting
        // them may reach the log.
        EXPECT_EQ(log.count("SECRET-HASH"), 0u) << log.all();
    }
}

// The refused paths fail at different checks: the first is outside the folder, the second is
// inside but not in the table, the third is inside and in the table but is a link. Each must leave
// the database without the package.
TEST_F(RealInstall, HelperInstallsOnlyTheCarriedPackagesThemselves)
{
    DXAuthorization direct(QStringList(), m_helper);
    Carry(QStringLiteral("2.0.1"));
    // An older package of the service, root's, elsewhere (as in a package cache).
    QString why;
    const QString cached = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti-daemon"), QStringLiteral("1.0"), &why);
    ASSERT_FALSE(cached.isEmpty()) << why.toStdString();
    ASSERT_TRUE(QFile::copy(cached, m_resources + QStringLiteral("/unnamed.deb")));
    // The empty last argument gives the table an entry without a package file. The link made next
    // takes that place, so the path passes the name check and is stopped for being a link.
    CarryPackage(QStringLiteral("linked"), QStringLiteral("corvanti-daemon"), QStringLiteral("linked"), QStringLiteral("1.0"), QString());
    ASSERT_TRUE(QFile::link(cached, CarriedPath(QStringLiteral("linked"))));

    struct Case { const char* what; QString path; const char* line; };
    const Case cases[] = {
        { "outside the resource folder", cached, "not in the application's resource folder" },
        { "not named by the installer table", m_resources + QStringLiteral("/unnamed.deb"), "not a package that the application carries" },
        { "named, but a link", CarriedPath(QStringLiteral("linked")), "linked.deb: a symbolic link" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpdlogCapture log;
        EXPECT_EQ(DXHelper::installPackageWithPath(c.path, direct), 125) << log.all();
        EXPECT_EQ(log.count(c.line), 1u) << log.all();
        EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
    }
    // The same helper accepts the carried file, so the refusals above come from the paths and not
    // from a helper that cannot install here.
    EXPECT_EQ(DXHelper::installPackageWithPath(CarriedPath(QStringLiteral("corvanti-daemon_2.0.1_all")), direct), 0);
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
}

// The installed helper must reject the options for scratch places that the tests' own helper
// accepts. Where a script could run, the same arguments go to both helpers, and only the second
// may leave the mark.
TEST_F(RealInstall, InstalledHelperTakesNoScratchPlaces)
{
    Carry(QStringLiteral("2.0.1"));
    // The scripts at the scratch places leave a mark when they run, so a run that took the place
    // shows, whatever its status.
    const QString mark = m_temp.path() + QStringLiteral("/ran");
    const QString serviceScript = m_root + QStringLiteral("/Library/Frameworks/Corvanti.framework/Resources/uninstall.sh");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(serviceScript).path()));
    for (const QString& script : { serviceScript, m_resources + QStringLiteral("/uninstall_dornix2_kext.sh") }) {
        ASSERT_TRUE(ScratchWrite(script, "touch '" + QFile::encodeName(mark) + "'; exit 42\n"));
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    }
    const QString carried = CarriedPath(QStringLiteral("corvanti-daemon_2.0.1_all"));
    struct Case
    {
        QStringList arguments;
        const char* refusal;
        // True for the commands that run one of the two scripts above; the other rows are tried on
        // the installed helper alone.
        bool scriptRunsInTheTestBuild;
    };
    const Case cases[] = {
        { { QStringLiteral("install-package"), QStringLiteral("--root"), m_root, carried }, "install-package takes the path", false },
        // With the scratch root too, so that a helper that took the places would install there.
        { { QStringLiteral("install-package"), QStringLiteral("--root"), m_root, QStringLiteral("--resources"), m_resources, carried },
          "install-package takes the path", false },
        { { QStringLiteral("uninstall-service"), QStringLiteral("--root"), m_root }, "uninstall-service takes no arguments", true },
        { { QStringLiteral("remove-driver"), QStringLiteral("--resources"), m_resources }, "remove-driver takes no arguments", true },
        { { QStringLiteral("remove-client"), QStringLiteral("--root"), m_root }, "remove-client takes no arguments", false },
    };
    // Returns the exit code with the error output, as the refusals are told apart by their words:
    // the status is 125 in all of them.
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess helper;
        helper.start(program, arguments);
        EXPECT_TRUE(helper.waitForFinished(60000));
        return std::make_pair(helper.exitCode(), QString::fromUtf8(helper.readAllStandardError()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto [status, words] = run(kInstalledHelper, c.arguments);
        EXPECT_EQ(status, 125) << words.toStdString();
        EXPECT_TRUE(words.contains(QLatin1String(c.refusal))) << words.toStdString();
        // Checked before the tests' helper runs, because that run creates the mark on purpose.
        EXPECT_FALSE(QFile::exists(mark));
        if (c.scriptRunsInTheTestBuild) {
            // The same run with the helper of the tests takes the place and runs the script.
            EXPECT_EQ(run(m_helper, c.arguments).first, 42);
            // Removing the mark proves that the script ran and also resets the state. If it
            // stayed, the next row would find it and blame the installed helper.
            EXPECT_TRUE(QFile::remove(mark));
        }
    }
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
}

// The helper's own file and its folder are examined before it is started. A folder that others may
// write is enough for a refusal, since the file in it could be swapped.
TEST_F(RealInstall, OnlyAHelperOfRootsAloneIsRun)
{
    const QString folder = m_temp.path() + QStringLiteral("/other-bin");
    const QString helper = folder + QStringLiteral("/corvanti-admin");
    struct Case { const char* what; int folderMode; int mode; uid_t owner; };
    const Case cases[] = {
        { "in a folder anybody may write", 0777, 0755, 0 },
        { "group may write it", 0755, 0775, 0 },
        { "not root's", 0755, 0755, 65534 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(helper);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(kBuiltHelper, helper));
        // The folder is reused between rows, so its mode is set each time; the 0777 of the first
        // row would otherwise make the later rows fail for the wrong reason.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(helper).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(helper).constData(), c.owner, 0), 0);
        SpdlogCapture log;
        // No launcher is involved, so the refusal can come only from the check of the helper.
        DXAuthorization authorization(QStringList(), helper);
        const DXAuthorization::Outcome outcome = authorization.obtain();
        EXPECT_EQ(outcome.status, DXAuthorization::Status::CreateFailed);
        EXPECT_EQ(outcome.code, EPERM);
        // Running is tried even though permission was not obtained, to show that run makes the
        // check itself. Together with obtain that gives the two log lines expected below.
        const DXAuthorization::Run run = authorization.run({ QStringLiteral("authorize") }, 4096);
        EXPECT_FALSE(run.launched);
        EXPECT_FALSE(run.process.started);
        EXPECT_EQ(log.count("error|setup: refusing to run the administrator helper " + helper.toStdString()), 2u) << log.all();
    }
    // The setup takes it for a refused authorisation.
    Carry(QStringLiteral("2.0.1"));
    // The last digit of 0757 includes the write bit for others, while the group keeps only read
    // and execute.
    ASSERT_EQ(::chmod(QFile::encodeName(m_helper).constData(), 0757), 0);
    SpdlogCapture log;
    const Start start = RunSetup({});
    EXPECT_TRUE(start.quit);
    ASSERT_EQ(start.alerts.size(), 1);
    EXPECT_EQ(start.alerts[0].text, Localizer::localizedStringForKey(QStringLiteral("setup-failed-authorization")));
    EXPECT_EQ(log.count("writable by others than root"), 1u) << log.all();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
}

// Debian versions compare the epoch first and a version without one has epoch 0. So 1:2.0.0 is
// newer than 2.0.1, although 2.0.0 alone would be older.
TEST_F(RealInstall, EpochMakesTheInstalledVersionNewer)
{
    Carry(QStringLiteral("1:2.0.0"));
    ASSERT_TRUE(RunSetup({}).done);
    ASSERT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("1:2.0.0"));
    Carry(QStringLiteral("2.0.1"));
    SpdlogCapture log;
    EXPECT_TRUE(RunSetup(kRefusingLauncher).done);
    EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.1, version installed 1:2.0.0. Skipping."), 1u) << log.all();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("1:2.0.0"));
}

// The client's package goes in and out through the helper, under the name "corvanti", which is
// separate from "corvanti-daemon".
TEST_F(RealInstall, RemovesTheClientsOwnPackage)
{
    QString why;
    const QString client = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti"), QStringLiteral("2.0"), &why);
    ASSERT_FALSE(client.isEmpty()) << why.toStdString();
    // The package must be entered in the installer table first, because the helper refuses files
    // that the table does not name.
    CarryPackage(QStringLiteral("client"), QStringLiteral("corvanti"), QStringLiteral("corvanti_2.0_all"), QStringLiteral("2.0"), client);
    DXAuthorization direct(QStringList(), m_helper);
    ASSERT_EQ(DXHelper::installPackageWithPath(CarriedPath(QStringLiteral("corvanti_2.0_all")), direct), 0);
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti")), QStringLiteral("2.0"));
    EXPECT_EQ(DXHelper::removeClientPackage(direct), 0);
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti")).isEmpty());
}

// Uses the real pkexec as launcher, started under an unprivileged uid, and expects the same alert
// as for any other refused authorisation.
TEST_F(RealInstall, PkexecRefusedForAnOrdinaryUserIsAFailedAuthorisation)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/pkexec")).isExecutable())
        GTEST_SKIP() << "pkexec is not installed";
    // No authentication agent answers for uid 65534, so pkexec refuses.
    const QStringList asNobody{ QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=65534"),
                                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                QStringLiteral("/usr/bin/pkexec") };
    Carry(QStringLiteral("2.0.1"));
    SpdlogCapture log;
    const Start start = RunSetup(asNobody);
    EXPECT_TRUE(start.quit);
    ASSERT_EQ(start.alerts.size(), 1);
    EXPECT_EQ(start.alerts[0].text, Localizer::localizedStringForKey(QStringLiteral("setup-failed-authorization")));
    // The number is left open after "12" because pkexec reports 126 for a dismissed dialog and 127
    // when authorisation cannot be obtained; the prefix matches both.
    EXPECT_EQ(log.count("info|setup: AuthorizationCopyRights failed with 12"), 1u) << log.all();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
}

} // namespace
