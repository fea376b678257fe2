// Both logging systems set up from the user defaults, in a scratch home: the level followed
// while running, the core log's size and backups, the rotation read from the defaults.

#include "FileText.h"
#include "logging/BoundedLogger.h"
#include "logging/GuiLog.h"
#include "ScratchFolder.h"
#include "logging/SetupCorvantiLogger.h"
#include "settings/UserDefaults.h"

#include "Core/FileWriter.h"
#include "Core/Logging.h"
#include "Core/Utf8.h"

#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

using corvanti::test::ScopedEnv;
using corvanti::test::ScratchFolder;
namespace Logging = corvanti::Core::Logging;
namespace fs = std::filesystem;

namespace {

const char* const kSeparator = "========== ---------- ==========";

// A scratch home and defaults; puts the process's logging back as it found it.
class LoggerSetup : public ::testing::Test
{
protected:
    LoggerSetup()
        : m_home("HOME", home.Path().c_str())
        , defaults(std::make_unique<QSettings>(QString::fromStdString(home / "defaults.ini"), QSettings::IniFormat))
        , m_logger(spdlog::default_logger())
        , m_mask(guiLogLevel.load())
        , m_coreLevel(Logging::GetLevel(0))
    {
    }

    ~LoggerSetup() override
    {
        spdlog::set_default_logger(m_logger);
        guiLogLevel.store(m_mask);
        Logging::SetLevel(m_coreLevel, 0);
    }

    std::string CoreLog(int backup = 0) const
    {
        const std::string name = backup == 0 ? "com.norwyn.corvanti.ctrl.log"
                                             : "com.norwyn.corvanti.ctrl." + std::to_string(backup) + ".log";
        return home / (".local/state/corvanti/" + name);
    }

    ScratchFolder home;

private:
    ScopedEnv m_home;

protected:
    UserDefaults defaults;

private:
    std::shared_ptr<spdlog::logger> m_logger;
    int m_mask;
    int m_coreLevel;
};

TEST_F(LoggerSetup, ChangingTheLevelToErrorStopsInfoAndWarningAndSetsTheCoreAtOnce)
{
    defaults.registerDefaults({{"loglevel", "info"}, {"logrotate_size_kb", 5000}, {"logrotate_time_h", 24}, {"logrotate_backups", 3}});
    auto observer = std::make_unique<QObject>();
    SetupCorvantiLogger(defaults, observer.get());
    const std::string appLog = AppLogFilePath().toStdString();
    EXPECT_EQ(appLog, home / ".local/state/test_GuiStartup/test_GuiStartup.log");
    EXPECT_EQ(guiLogLevel.load(), 7);
    EXPECT_EQ(Logging::GetLevel(0), 3);

    CVLogInfo("info before");
    CVLogWarning("warning before");
    CVLogDebug("debug before");

    // The observer of the test sees the levels as the change notice goes round.
    int maskSeen = -1, coreSeen = -1;
    QObject::connect(&defaults, &UserDefaults::valueChanged, observer.get(), [&](const QString& key, const QVariant&) {
        if (key == "loglevel") {
            maskSeen = guiLogLevel.load();
            coreSeen = Logging::GetLevel(0);
        }
    });
    defaults.setValue("loglevel", "error");
    EXPECT_EQ(guiLogLevel.load(), 1);
    EXPECT_EQ(Logging::GetLevel(0), 1);
    EXPECT_EQ(maskSeen, 1);
    EXPECT_EQ(coreSeen, 1);

    CVLogInfo("info after");
    CVLogWarning("warning after");
    CVLogError("error after");

    // Not followed any more once the observer has gone.
    observer.reset();
    defaults.setValue("loglevel", "verbose");
    EXPECT_EQ(guiLogLevel.load(), 1);
    EXPECT_EQ(Logging::GetLevel(0), 1);

    const std::string text = FileText(appLog);
    const auto at = [&text](const std::string& part) { return text.find(part); };
    EXPECT_NE(at(kSeparator), std::string::npos) << text;
    EXPECT_LT(at(kSeparator), at("log level changed to info")) << text;
    EXPECT_NE(at("info before"), std::string::npos) << text;
    EXPECT_NE(at("warning before"), std::string::npos) << text;
    EXPECT_EQ(at("debug before"), std::string::npos) << text;
    EXPECT_NE(at("log level changed to error"), std::string::npos) << text;
    EXPECT_EQ(at("info after"), std::string::npos) << text;
    EXPECT_EQ(at("warning after"), std::string::npos) << text;
    EXPECT_NE(at("error after"), std::string::npos) << text;
    EXPECT_EQ(at("log level changed to verbose"), std::string::npos) << text;

    // The core log begins with its separator line, written at level info.
    const std::string core = FileText(CoreLog());
    EXPECT_NE(core.find(kSeparator), std::string::npos) << core;
}

// As an administrator does while the program runs: the stored file is edited, not set here.
TEST_F(LoggerSetup, ALevelWrittenIntoTheDefaultsFileIsFollowedAtOnce)
{
    defaults.registerDefaults({{"loglevel", "info"}});
    QObject observer;
    SetupCorvantiLogger(defaults, &observer);
    ASSERT_TRUE(ScratchFolder::WriteFile(home / "defaults.ini", "[General]\nloglevel=error\n"));
    ASSERT_TRUE(QTest::qWaitFor([] { return guiLogLevel.load() == 1; }, 20000));
    EXPECT_EQ(Logging::GetLevel(0), 1);
    EXPECT_NE(FileText(AppLogFilePath().toStdString()).find("log level changed to error"), std::string::npos);
}

// The logs name the account, its computers and devices, the proxy: no other local user may
// read them, even in a folder made earlier by "mkdir -p" and files found readable (left by an
// earlier version, or made by "touch").
TEST_F(LoggerSetup, LogFilesAndTheirFolderAreTheUsersAlone)
{
    const std::string folder = home / ".local/state/corvanti";
    const fs::path appLog = AppLogFilePath().toStdString();
    const std::string appBackup = appLog.parent_path() / (appLog.stem().string() + ".1.log");
    const std::string other = folder + "/notes.txt";
    fs::create_directories(folder);
    fs::create_directories(appLog.parent_path());
    fs::permissions(folder, fs::perms(0755));
    const mode_t previous = ::umask(022);
    for (const std::string& found : {CoreLog(), CoreLog(1), CoreLog(2), appLog.string(), appBackup, other})
        ASSERT_TRUE(ScratchFolder::WriteFile(found, "a line of an earlier run\n")) << found;
    defaults.registerDefaults({{"loglevel", "info"}});
    {
        QObject observer;
        SetupCorvantiLogger(defaults, &observer);
    }
    ::umask(previous);
    const auto mode = [](const std::string& path) {
        struct stat info;
        return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
    };
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(appLog.parent_path()), 0700u);
    for (const std::string& log : {CoreLog(), CoreLog(1), CoreLog(2), appLog.string(), appBackup})
        EXPECT_EQ(mode(log), 0600u) << log;
    // Not a log: left as it was.
    EXPECT_EQ(mode(other), 0644u);
}

struct ForeignCase
{
    const char* what;
    const char* foreign; // below the home
    bool coreWritten;
};

const ForeignCase kForeignCases[] = {
    { "the program's own log folder", ".local/state/test_GuiStartup", true },
    { "the folder above both log folders", ".local/state", false },
};

// Run as root with HOME left at a user's: a folder of the logs that belongs to somebody else is
// one that its owner may fill with links and pipes. The application's log refuses what the core
// log refuses, and both say so on the standard error stream.
TEST_F(LoggerSetup, AFolderThatTheCoreLogRefusesIsRefusedByTheApplicationsLogToo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "gives a folder to another user";
    const uid_t other = 65534;
    for (const ForeignCase& c : kForeignCases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratchHome;
        ScopedEnv homeIsTheUsers("HOME", scratchHome.Path().c_str());
        const std::string foreign = scratchHome / c.foreign;
        fs::create_directories(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), other, other), 0);
        const std::string appLog = AppLogFilePath().toStdString();
        ASSERT_EQ(appLog.rfind(scratchHome.Path(), 0), 0u) << appLog;

        defaults.registerDefaults({{"loglevel", "info"}});
        ::testing::internal::CaptureStderr();
        {
            QObject observer;
            SetupCorvantiLogger(defaults, &observer);
            CVLogError("a line for the file");
        }
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::exists(appLog)) << appLog;
        EXPECT_NE(errors.find("log file " + appLog + " not opened"), std::string::npos) << errors;
        EXPECT_NE(errors.find(foreign + " belongs to user 65534"), std::string::npos) << errors;
        const std::string coreLog = scratchHome / ".local/state/corvanti/com.norwyn.corvanti.ctrl.log";
        EXPECT_EQ(fs::exists(coreLog), c.coreWritten);
        struct stat info;
        ASSERT_EQ(::lstat(foreign.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, other);
    }
}

TEST_F(LoggerSetup, AnUnknownLevelMeansInfoAndIsShownAsRead)
{
    defaults.registerDefaults({{"loglevel", "Debug"}});
    QObject observer;
    SetupCorvantiLogger(defaults, &observer);
    EXPECT_EQ(guiLogLevel.load(), 7);
    EXPECT_EQ(Logging::GetLevel(0), 3);
    EXPECT_NE(FileText(AppLogFilePath().toStdString()).find("log level changed to Debug"), std::string::npos);
}

// With S = 5000 and B = 3 the core writer rolls at 5,000,000 bytes and keeps 3 backups: a file
// of that size is rolled when the writer opens it, one byte less is not.
TEST_F(LoggerSetup, CoreWriterTakesItsSizeAndBackupsFromTheDefaults)
{
    defaults.registerDefaults({{"loglevel", "info"}, {"logrotate_size_kb", 5000}, {"logrotate_time_h", 24}, {"logrotate_backups", 3}});
    fs::create_directories(home / ".local/state/corvanti");
    for (int backup = 1; backup <= 3; ++backup)
        ASSERT_TRUE(ScratchFolder::WriteFile(CoreLog(backup), "backup " + std::to_string(backup)));

    {
        std::ofstream(CoreLog()).close();
        fs::resize_file(CoreLog(), 5000000);
        QObject observer;
        SetupCorvantiLogger(defaults, &observer);
    }
    EXPECT_EQ(fs::file_size(CoreLog(1)), 5000000u);
    EXPECT_EQ(FileText(CoreLog(2)), "backup 1");
    EXPECT_EQ(FileText(CoreLog(3)), "backup 2");
    EXPECT_FALSE(fs::exists(CoreLog(4)));
    EXPECT_NE(FileText(CoreLog()).find(kSeparator), std::string::npos);

    // One byte below the limit: not rolled at opening; the separator line takes it past the
    // limit, and the file is rolled after it.
    fs::resize_file(CoreLog(), 4999999);
    {
        QObject observer;
        SetupCorvantiLogger(defaults, &observer);
    }
    const std::string rolled = FileText(CoreLog(1));
    EXPECT_GT(rolled.size(), 4999999u);
    EXPECT_NE(rolled.find(kSeparator, 4999999), std::string::npos);
    EXPECT_EQ(fs::file_size(CoreLog(2)), 5000000u);
    EXPECT_EQ(FileText(CoreLog(3)), "backup 1");
    EXPECT_FALSE(fs::exists(CoreLog(4)));
}

TEST_F(LoggerSetup, RotationFromTheDefaults)
{
    constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
    const struct
    {
        QVariant sizeKb, hours, backups;
        std::size_t bytes;
        int coreBytes;
        long long seconds;
        int kept;
    } cases[] = {
        {5000, 24, 3, 5000000, 5000000, 86400, 3},
        {"5000", "0.5", "5", 5000000, 5000000, 1800, 5},
        {0, 0, 0, kNoLimit, INT_MAX, 0, 0},
        {QVariant(), QVariant(), QVariant(), kNoLimit, INT_MAX, 0, 0},
        {-1, -2, -3, kNoLimit, INT_MAX, 0, 0},
        {3000000, 1e30, 1000000, 3000000000u, INT_MAX, 3153600000LL, 200000},
        {"many", "long", "few", kNoLimit, INT_MAX, 0, 0},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        UserDefaults values(std::make_unique<QSettings>(QString::fromStdString(folder / "d.ini"), QSettings::IniFormat));
        values.registerDefaults({{"logrotate_size_kb", c.sizeKb}, {"logrotate_time_h", c.hours}, {"logrotate_backups", c.backups}});
        const LogRotation rotation = LogRotationFromDefaults(values);
        const std::string label = c.sizeKb.toString().toStdString() + "/" + c.hours.toString().toStdString();
        EXPECT_EQ(rotation.maxFileBytes, c.bytes) << label;
        EXPECT_EQ(CoreLogMaxSize(rotation), c.coreBytes) << label;
        EXPECT_EQ(rotation.maxAge.count(), c.seconds) << label;
        EXPECT_EQ(rotation.backups, c.kept) << label;
    }
}

// A web answer of 2 MB of bytes that are no UTF-8 becomes 6 MB of replacement characters:
// written as one line of the core log's length that says it was cut, not forcing a rotation.
TEST_F(LoggerSetup, AHugeOutsideTextGivesOneBoundedLineThatSaysItWasCut)
{
    defaults.registerDefaults({{"loglevel", "info"}, {"logrotate_size_kb", 5000}, {"logrotate_time_h", 24}, {"logrotate_backups", 3}});
    QObject observer;
    SetupCorvantiLogger(defaults, &observer);
    const QString answer = QString::fromUtf8(QByteArray(2 * 1024 * 1024, '\xFF'));
    CVLogError("web answer: {} (end)", answer);
    CVLogInfo("after the answer");
    spdlog::default_logger()->flush();

    const std::string appLog = AppLogFilePath().toStdString();
    EXPECT_FALSE(fs::exists(fs::path(appLog).replace_extension(".1.log"))) << "rotated";
    std::istringstream text(FileText(appLog));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        if (line.find("web answer: ") != std::string::npos)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u);
    const std::string& line = lines.front();
    const std::string message = line.substr(line.find("web answer: "));
    EXPECT_LE(message.size(), size_t(corvanti::Core::Logging::FileWriter::kMaxLineLength - 1));
    EXPECT_GT(message.size(), size_t(corvanti::Core::Logging::FileWriter::kMaxLineLength - 100));
    const size_t all = std::string("web answer: ").size() + 3 * size_t(answer.size()) + std::string(" (end)").size();
    const std::string note = " [cut: " + std::to_string(all) + " bytes in all]";
    ASSERT_GT(message.size(), note.size());
    EXPECT_EQ(message.substr(message.size() - note.size()), note);
    EXPECT_TRUE(corvanti::Core::Utf8::IsValid(line));
    EXPECT_NE(FileText(appLog).find("after the answer"), std::string::npos);
}

TEST(BoundedLogMessage, CutsOnlyWhatIsTooLongAtACharactersStart)
{
    const std::string e = "\xC3\xA9";  // two bytes
    std::string es;
    for (int i = 0; i < 30; ++i)
        es += e;
    const struct
    {
        std::string message;
        std::string bounded;
    } cases[] = {
        {"short", "short"},
        {std::string(60, 'a'), std::string(60, 'a')},
        {std::string(61, 'a'), std::string(37, 'a') + " [cut: 61 bytes in all]"},
        {"x" + es, "x" + es.substr(0, 36) + " [cut: 61 bytes in all]"},
        {es + "x", es.substr(0, 36) + " [cut: 61 bytes in all]"},
    };
    for (const auto& c : cases) {
        const std::string bounded = BoundedLogMessage(c.message, 60);
        EXPECT_EQ(bounded, c.bounded) << c.message;
        EXPECT_LE(bounded.size(), 60u);
        EXPECT_TRUE(corvanti::Core::Utf8::IsValid(bounded)) << bounded;
    }
}

TEST(AppLogFolder, ThisProgramSharesTheCoreLogsFolder)
{
    const QString folder("/home/u/.local/state/corvanti/");
    EXPECT_EQ(AppLogFolder(folder, "corvanti"), QString("/home/u/.local/state/corvanti"));
    EXPECT_EQ(AppLogFolder(folder, "Corvanti"), QString("/home/u/.local/state/corvanti"));
    EXPECT_EQ(AppLogFolder(folder, "test_GuiStartup"), QString("/home/u/.local/state/test_GuiStartup"));
}

} // namespace
