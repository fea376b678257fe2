// The real program logs what the runtime finds on this machine when it starts: product,
// user, folders and the local service's address from the global settings. It runs as a user
// other than root (root's folders lie outside any test folder) and is stopped with SIGTERM.

#include "ProgramEnvironment.h"
#include "ScratchFolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <json/reader.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using corvanti::test::ScratchFolder;

namespace {

const uid_t kNobody = 65534;

std::string SourceVersion()
{
    std::ifstream in(std::string(CORVANTI_TEST_SOURCE_DIR) + "/../resources/Info.json");
    Json::Value info;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &info, &errors)) << errors;
    return info["CFBundleShortVersionString"].asString() + "." + info["CFBundleVersion"].asString();
}

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class StartupReport : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    std::string home = scratch / "home";
    std::string prefs = scratch / "prefs";

    void SetUp() override
    {
        ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(prefs.c_str(), 0755), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(home.c_str(), kNobody, kNobody), 0);
        }
    }

    void StoreSettings(const std::string& content)
    {
        const std::string file = prefs + "/com.norwyn.corvanti.global.json";
        ASSERT_TRUE(ScratchFolder::WriteFile(file, content));
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    }

    // Starts the program, waits for its report's last line, stops it; "label: value" lines.
    // Root runs it as nobody unless asRoot.
    std::map<std::string, std::string> Report(bool asRoot = false)
    {
        QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home), QString::fromStdString(prefs));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QStringList arguments;
        QString program = CORVANTI_APP_PROGRAM;
        if (::geteuid() == 0 && !asRoot) {
            arguments = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", program};
            program = "/usr/bin/setpriv";
        }
        arguments << "--no-setup";

        const QString log = QString::fromStdString(home + "/.local/state/corvanti/corvanti.log");
        // Each run appends to the same log; wait for this run's report.
        const qsizetype reportsBefore = ReadAll(log).count("user defaults file:");
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(program, arguments);
        EXPECT_TRUE(app.waitForStarted(30000));
        QDeadlineTimer deadline(60000);
        while (ReadAll(log).count("user defaults file:") == reportsBefore && !deadline.hasExpired()
               && app.state() == QProcess::Running)
            QThread::msleep(20);
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        EXPECT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitCode(), 0);

        std::map<std::string, std::string> lines;
        static const QRegularExpression line(R"(\] \[info\] \[\d+\] ([a-z_ ]+): (.*)$)",
                                             QRegularExpression::MultilineOption);
        auto matches = line.globalMatch(ReadAll(log));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            lines[match.captured(1).toStdString()] = match.captured(2).toStdString();
        }
        return lines;
    }
};

TEST_F(StartupReport, LogsWhatTheRuntimeFinds)
{
    StoreSettings(R"({"gui_host": "192.0.2.7", "gui_port": 4242})");
    std::map<std::string, std::string> lines = Report();
    const std::string version = SourceVersion();
    EXPECT_EQ(lines["product version"], version);
    EXPECT_EQ(lines["user agent"], "Corvanti/" + version + " (Macintosh; Intel Mac OS X)");
    EXPECT_EQ(lines["system type"], "OSX");
    EXPECT_FALSE(lines["console user"].empty());
    EXPECT_EQ(lines["launched as root"], "no");
    EXPECT_EQ(lines["data directory"], home + "/.local/share/corvanti/");
    EXPECT_EQ(lines["log directory"], home + "/.local/state/corvanti/");
    EXPECT_EQ(lines["global settings file"], prefs + "/com.norwyn.corvanti.global.json");
    EXPECT_EQ(lines["gui_host"], "192.0.2.7");
    // A number is not text: the default, not the information dictionary's fallback.
    EXPECT_EQ(lines["gui_port"], "11235");

    struct stat st;
    ASSERT_EQ(::stat((home + "/.local/share/corvanti").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Run as root, the program logs into root's own folder (HOME), as any user does, and its report
// names that folder; the data are the system's.
TEST_F(StartupReport, AsRootTheReportNamesTheFolderOfTheLogs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ASSERT_EQ(::chown(home.c_str(), 0, 0), 0);
    std::map<std::string, std::string> lines = Report(true);
    EXPECT_EQ(lines["launched as root"], "yes");
    EXPECT_EQ(lines["log directory"], home + "/.local/state/corvanti/");
    EXPECT_EQ(lines["data directory"], "/var/lib/corvanti/");
}

// Settings missing from the file, or a file that is not JSON, give the fallbacks.
TEST_F(StartupReport, FallsBackForMissingOrBrokenSettings)
{
    const struct
    {
        const char* file;
        const char* host;
        const char* port;
    } cases[] = {
        {R"({"gui_port": "5555"})", "127.0.0.1", "5555"},
        {"{\"gui_host\": ", "127.0.0.1", "11235"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        StoreSettings(c.file);
        std::map<std::string, std::string> lines = Report();
        EXPECT_EQ(lines["gui_host"], c.host);
        EXPECT_EQ(lines["gui_port"], c.port);
    }
}

} // namespace
