// The setup against a real dpkg database in a scratch root.
#include "RealInstallFixture.h"

namespace {

TEST_F(RealInstall, InstallsThroughTheHelperThenFindsItCurrent)
{
    Carry(QStringLiteral("2.0.1"));
    {
        SpdlogCapture log;
        const Start first = RunSetup({});
        EXPECT_TRUE(first.done) << log.all();
        EXPECT_EQ(log.count("info|setup: daemon is not installed yet. Installing version 2.0.1"), 1u) << log.all();
        EXPECT_EQ(log.count("info|setup: installing package: corvanti-daemon_2.0.1_all.deb"), 1u) << log.all();
        EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.1"));
        EXPECT_TRUE(QFile::exists(m_root + QStringLiteral("/usr/share/corvanti-daemon/version")));
    }
    // The second start asks nothing (its launcher would refuse).
    Carry(QStringLiteral("2.0.1"), false);
    SpdlogCapture log;
    const Start second = RunSetup(kRefusingLauncher);
    EXPECT_TRUE(second.done) << log.all();
    EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.1, version installed 2.0.1. Skipping."), 1u) << log.all();
    EXPECT_EQ(log.count("installing package"), 0u);
}

TEST_F(RealInstall, OlderCarriedVersionIsSkippedNewerIsInstalled)
{
    Carry(QStringLiteral("2.0.9"));
    ASSERT_TRUE(RunSetup({}).done);
    Carry(QStringLiteral("2.0.1"));
    {
        SpdlogCapture log;
        EXPECT_TRUE(RunSetup(kRefusingLauncher).done);
        EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.1, version installed 2.0.9. Skipping."), 1u) << log.all();
        EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.9"));
    }
    Carry(QStringLiteral("2.0.10"));
    SpdlogCapture log;
    EXPECT_TRUE(RunSetup({}).done);
    EXPECT_EQ(log.count("info|setup: daemon: package version 2.0.10, version installed 2.0.9. Updating."), 1u) << log.all();
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti-daemon")), QStringLiteral("2.0.10"));
}

TEST_F(RealInstall, NoCarriedPackageGoesOnWithoutAsking)
{
    Carry(QStringLiteral("2.0.1"), false);
    SpdlogCapture log;
    const Start start = RunSetup(kRefusingLauncher);
    EXPECT_TRUE(start.done);
    EXPECT_TRUE(start.alerts.isEmpty());
    EXPECT_EQ(log.count("error|setup: no bundled package of daemon; going on without installing it"), 1u) << log.all();
}

TEST_F(RealInstall, FailedInstallQuitsAfterSayingWhy)
{
    Carry(QStringLiteral("2.0.1"));
    // A package file that others may change is refused by the helper.
    ASSERT_EQ(::chmod(QFile::encodeName(DXHelper::bundledPackagePath(QStringLiteral("daemon"))).constData(), 0666), 0);
    SpdlogCapture log;
    const Start start = RunSetup({});
    EXPECT_TRUE(start.quit);
    ASSERT_EQ(start.alerts.size(), 1);
    EXPECT_EQ(start.alerts[0].text, Localizer::localizedStringForKey(QStringLiteral("setup-failed-install")));
    EXPECT_EQ(log.count("error|setup: installer["), 1u) << log.all();
    EXPECT_EQ(log.count("writable by others than root"), 1u) << log.all();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
}

TEST_F(RealInstall, HelperRunsOnlyRootOwnedFilesOfTheRightName)
{
    DXAuthorization direct(QStringList(), kHelper);
    SpdlogCapture log;
    EXPECT_EQ(DXHelper::installPackageWithPath(m_temp.path() + QStringLiteral("/missing.deb"), direct), 2);
    EXPECT_EQ(log.count("error|setup: unable to find package: missing.deb"), 1u);

    const QString folder = m_temp.path() + QStringLiteral("/scripts");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case { const char* name; int mode; uid_t owner; int result; };
    const Case cases[] = {
        { "uninstall_dornix2_kext.sh", 0755, 0, 42 },       // the script's own status
        { "uninstall_dornix2_kext.sh", 0775, 0, 125 },      // group may write
        { "uninstall_dornix2_kext.sh", 0755, 65534, 125 },  // not root's
        { "other.sh", 0755, 0, 125 },                       // not the removal script
    };
    for (const Case& c : cases) {
        const QString script = folder + QLatin1Char('/') + QLatin1String(c.name);
        QFile::remove(script);
        ASSERT_TRUE(ScratchWrite(script, "exit 42\n"));
        ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(script).constData(), c.owner, 0), 0);
        EXPECT_EQ(DXHelper::runDriverRemovalScript(script, direct), c.result) << c.name << " " << std::oct << c.mode;
    }
}

TEST_F(RealInstall, RemovesTheClientsOwnPackage)
{
    QString why;
    const QString client = BuildTestPackage(m_temp.path(), QStringLiteral("corvanti"), QStringLiteral("2.0"), &why);
    ASSERT_FALSE(client.isEmpty()) << why.toStdString();
    DXAuthorization direct(QStringList(), kHelper);
    ASSERT_EQ(DXHelper::installPackageWithPath(client, direct), 0);
    EXPECT_EQ(InstalledVersion(QStringLiteral("corvanti")), QStringLiteral("2.0"));
    EXPECT_EQ(DXHelper::removeClientPackage(direct), 0);
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti")).isEmpty());
}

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
    EXPECT_EQ(log.count("info|setup: AuthorizationCopyRights failed with 12"), 1u) << log.all();
    EXPECT_TRUE(InstalledVersion(QStringLiteral("corvanti-daemon")).isEmpty());
}

} // namespace
