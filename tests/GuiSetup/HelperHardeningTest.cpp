// What the administrator helper hands on to the tools it runs as root, from a caller that has set
// everything it can: its environment, its file mode mask, an open file and its resource limits.
// The driver's removal script of the scratch resource folder stands for the tools and reports
// what it got.
#include "RealInstallFixture.h"

#include <QRegularExpression>

#include <algorithm>

#include <fcntl.h>
#include <sys/resource.h>

namespace {

const QByteArray kReportingScript = "echo \"umask $(umask)\"\n"
                                    "env | sed 's/^/env /'\n"
                                    "for fd in /proc/$$/fd/*; do echo \"fd $(readlink \"$fd\")\"; done\n"
                                    "cat /proc/self/limits\n";

// A limit's value as the caller sets it (at most its hard limit, which the caller keeps, as only
// a root with the right to raise hard limits could lift a lower one), and as /proc/<pid>/limits
// shows the tool's.
struct LimitCase
{
    int resource;
    rlim_t caller;
    const char* name;
    const char* tool;
};

constexpr rlim_t kHuge = rlim_t(1) << 62;   // finite, but more than any process maps

const LimitCase kLimits[] = {
    { RLIMIT_FSIZE, 4096, "Max file size", "unlimited" },
    { RLIMIT_NOFILE, 64, "Max open files", "1024" },
    { RLIMIT_CORE, RLIM_INFINITY, "Max core file size", "0" },
    { RLIMIT_CPU, 3600, "Max cpu time", "unlimited" },
    { RLIMIT_DATA, kHuge, "Max data size", "unlimited" },
    { RLIMIT_AS, kHuge, "Max address space", "unlimited" },
    { RLIMIT_STACK, 1 << 20, "Max stack size", "8388608" },
};

class HelperHardening : public RealInstall
{
protected:
    void SetUp() override
    {
        RealInstall::SetUp();
        if (IsSkipped())
            return;
        m_callerFile = m_temp.path() + QStringLiteral("/callers-open-file");
        ASSERT_TRUE(ScratchWrite(m_callerFile, "the caller's\n"));
    }

    // Runs the driver's removal script through the helper from the caller above; its report.
    QString RunFromAStrangeCaller(const QByteArray& script)
    {
        const QString path = m_resources + QStringLiteral("/uninstall_dornix2_kext.sh");
        EXPECT_TRUE(ScratchWrite(path, script));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVANTI_CALLERS_MARK"), QStringLiteral("from the caller"));
        environment.insert(QStringLiteral("PATH"), m_temp.path() + QStringLiteral("/callers-bin"));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        const QByteArray callerFile = QFile::encodeName(m_callerFile);
        helper.setChildProcessModifier([&callerFile] {
            ::umask(077);
            // Left open for the helper, as a careless caller would.
            if (::open(callerFile.constData(), O_RDONLY) < 0)
                ::_exit(99);
            for (const LimitCase& limit : kLimits) {
                rlimit value;
                if (::getrlimit(limit.resource, &value) != 0)
                    ::_exit(98);
                value.rlim_cur = std::min(limit.caller, value.rlim_max);
                if (::setrlimit(limit.resource, &value) != 0)
                    ::_exit(98);
            }
        });
        helper.start(m_helper, { QStringLiteral("remove-driver"), QStringLiteral("--resources"), m_resources });
        EXPECT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        return QString::fromUtf8(helper.readAllStandardOutput());
    }

    QString m_callerFile;
};

TEST_F(HelperHardening, TheToolsGetNothingOfTheCaller)
{
    const QString report = RunFromAStrangeCaller(kReportingScript);
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_TRUE(lines.contains(QStringLiteral("corvanti-admin: authorised"))) << report.toStdString();

    EXPECT_TRUE(lines.contains(QStringLiteral("umask 0022"))) << report.toStdString();

    EXPECT_FALSE(report.contains(QLatin1String("CORVANTI_CALLERS_MARK"))) << report.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("env PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")))
        << report.toStdString();

    ASSERT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^fd /"))).isEmpty()) << report.toStdString();
    EXPECT_FALSE(report.contains(m_callerFile)) << report.toStdString();

    for (const LimitCase& limit : kLimits) {
        SCOPED_TRACE(limit.name);
        const QStringList shown = lines.filter(QRegularExpression(QStringLiteral("^%1  ").arg(QLatin1String(limit.name))));
        ASSERT_EQ(shown.size(), 1) << report.toStdString();
        const QStringList words = shown[0].mid(int(qstrlen(limit.name))).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_FALSE(words.isEmpty());
        EXPECT_EQ(words[0], QLatin1String(limit.tool));
    }
}

TEST_F(HelperHardening, ALinkedFolderOnTheWayIsRefused)
{
    const QString mark = m_temp.path() + QStringLiteral("/ran");
    const QString script = m_resources + QStringLiteral("/uninstall_dornix2_kext.sh");
    ASSERT_TRUE(ScratchWrite(script, "touch '" + QFile::encodeName(mark) + "'\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(script).constData(), 0755), 0);
    ASSERT_TRUE(QFile::link(m_resources, m_temp.path() + QStringLiteral("/linked-resources")));
    ASSERT_TRUE(QFile::link(m_temp.path(), m_temp.path() + QStringLiteral("/linked-above")));
    DXAuthorization direct(QStringList(), m_helper);
    struct Case { const char* what; QString folder; QString link; };
    const Case cases[] = {
        { "the folder itself", m_temp.path() + QStringLiteral("/linked-resources"), m_temp.path() + QStringLiteral("/linked-resources") },
        { "a folder above it", m_temp.path() + QStringLiteral("/linked-above/resources"), m_temp.path() + QStringLiteral("/linked-above") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DXHelper::setResourceFolder(c.folder);
        SpdlogCapture log;
        EXPECT_EQ(DXHelper::runDriverRemovalScript(direct), 125) << log.all();
        EXPECT_EQ(log.count(c.link.toStdString() + ": a symbolic link"), 1u) << log.all();
        EXPECT_FALSE(QFile::exists(mark));
    }
    // The same folder by its own path.
    DXHelper::setResourceFolder(m_resources);
    EXPECT_EQ(DXHelper::runDriverRemovalScript(direct), 0);
    EXPECT_TRUE(QFile::exists(mark));
}

} // namespace
