/*
 * Checks how the application's logs are gathered into a zip archive: the proposed file name, the
 * folders searched, the arguments for zip, and the outcome of writing. zipArguments makes zip send
 * the archive to its standard output, and writeArchive runs the program and puts that output into
 * the chosen file, reporting Saved, Empty or Failed. The tests run the real zip, shell scripts and
 * a missing program, then look at the result, the file's mode and what is left in the folder. They
 * need /usr/bin/zip, and /usr/bin/setpriv when run as root.
 */
#include "logging/SavedLogs.h"

#include "BridgeTestSupport.h"
#include "ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using corvanti::test::ScopedEnv;
using corvanti::test::ScratchFolder;

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A file that can't be opened gives an empty array, so callers compare with text that is not
// empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion leaves only this helper; the calling test is marked as failed but goes on.
void Write(const std::string& path, const std::string& content)
{
    ASSERT_TRUE(ScratchFolder::WriteFile(path, content)) << path;
}

// Keeps the permission bits and the set-id and sticky bits, without the file type. A failed stat
// gives 0, so a missing file can't pass a check for 0600.
unsigned ModeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 07777) : 0u;
}

} // namespace

TEST(SavedLogs, ProposedNameCarriesTheLocalTime)
{
    // Single digits are padded to two places, and the time is written with hyphens, so 14:07:09
    // becomes 14-07-09.
    const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(SavedLogs::proposedName(time), "Corvanti logs at 2024-03-05 14-07-09.zip");
}

TEST(SavedLogs, TheSystemsLogFolderThenTheUsersFromTheEnvironment)
{
    ScratchFolder home;
    ScopedEnv env("HOME", home.Path().c_str());
    EXPECT_EQ(SavedLogs::logFolders(), QStringList({"/var/log/corvanti", Q(home.Path()) + "/.local/state/corvanti"}));
    // With XDG_STATE_HOME set, its folder replaces the one below HOME and is not added to it. The
    // variable's guard ends before that of HOME.
    ScopedEnv state("XDG_STATE_HOME", (home / "state").c_str());
    EXPECT_EQ(SavedLogs::logFolders(), QStringList({"/var/log/corvanti", Q(home / "state/corvanti")}));
    // Listing the folders makes none of them.
    EXPECT_FALSE(QFile::exists(Q(home / "state")));
}

TEST(SavedLogs, ZipArgumentsListEveryEntryOfEachFolderInTurn)
{
    ScratchFolder scratch;
    QDir().mkpath(Q(scratch / "system"));
    QDir().mkpath(Q(scratch / "user"));
    Write(scratch / "system/daemon.log", "d");
    Write(scratch / "user/corvanti.log", "c");
    Write(scratch / "user/com.norwyn.corvanti.ctrl.1.log", "o");
    const QStringList arguments =
        SavedLogs::zipArguments({Q(scratch / "system"), Q(scratch / "missing"), Q(scratch / "user")});
    // The folders keep the order given, and entries are sorted by name within each, so
    // "com.norwyn..." comes before "corvanti.log" although it was written later. The missing
    // folder is passed over without an error.
    EXPECT_EQ(arguments, QStringList({"-o", "-", "-j", Q(scratch / "system/daemon.log"),
                                      Q(scratch / "user/com.norwyn.corvanti.ctrl.1.log"), Q(scratch / "user/corvanti.log")}));

    // Without entries only the options remain. Running zip with just these is the "no log folder"
    // case further down, which ends as Empty.
    EXPECT_EQ(SavedLogs::zipArguments({Q(scratch / "missing"), Q(scratch / "missing too")}),
              QStringList({"-o", "-", "-j"}));
}

TEST(SavedLogs, ZipWritesTheArchiveToTheChosenFile)
{
    ScratchFolder scratch;
    QDir().mkpath(Q(scratch / "logs with blanks"));
    Write(scratch / "logs with blanks/first log.log", std::string(5000, 'a'));
    Write(scratch / "logs with blanks/second.log", "second line\n");
    const QString archive = Q(scratch / "Corvanti logs at 2024-03-05 14-07-09.zip");

    // This mask would let a plainly created file be readable by others (0666 becomes 0644). The
    // 0600 found below must therefore come from writeArchive and not from a strict mask in the
    // test's environment. The mask belongs to the whole process, so it is put back right after the
    // call.
    const mode_t previous = ::umask(022);
    const SavedLogs::Result result = SavedLogs::writeArchive(
        "/usr/bin/zip", SavedLogs::zipArguments({Q(scratch / "logs with blanks")}), archive);
    ::umask(previous);

    ASSERT_EQ(result, SavedLogs::Result::Saved);
    EXPECT_TRUE(ReadAll(archive).startsWith("PK"));
    // It holds the user's private logs: nobody else may read it.
    EXPECT_EQ(ModeOf(archive), 0600u);
    // The entries are stored without folders.
    QProcess list;
    // In zip's listing the entries are the lines indented by two blanks; the heading and the total
    // are not, so the loop leaves them out.
    list.start("/usr/bin/zip", {"-sf", archive});
    ASSERT_TRUE(list.waitForFinished(30000));
    QStringList entries;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("  "))
            entries << line.trimmed();
    }
    EXPECT_EQ(entries, QStringList({"first log.log", "second.log"}));
    // Nothing but the archive is left in the folder.
    EXPECT_EQ(QDir(Q(scratch.Path())).entryList(QDir::Files), QStringList({"Corvanti logs at 2024-03-05 14-07-09.zip"}));

    // Saved over a file that others could read: the new archive is the user's alone too.
    ASSERT_EQ(::chmod(QFile::encodeName(archive).constData(), 0644), 0);
    ASSERT_EQ(SavedLogs::writeArchive("/usr/bin/zip", SavedLogs::zipArguments({Q(scratch / "logs with blanks")}), archive),
              SavedLogs::Result::Saved);
    EXPECT_EQ(ModeOf(archive), 0600u);
}

QStringList ArchiveEntries(const QString& archive)
{
    QProcess list;
    list.start("/usr/bin/zip", {"-sf", archive});
    // A listing that doesn't end returns a marker in place of entries, so the caller's comparison
    // fails with a text that tells why.
    if (!list.waitForFinished(30000))
        return {"<zip -sf did not end>"};
    QStringList entries;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("  "))
            entries << line.trimmed();
    }
    return entries;
}

// zip itself, as a user who cannot read some of the logs (root reads everything, so root runs
// it as nobody).
struct UnreadableLogs
{
    ScratchFolder scratch;
    QString zipProgram = "/usr/bin/zip";
    QStringList zipPrefix;

    // Other users must be able to pass through both folders to reach a log; otherwise nobody could
    // read any of them, and the modes set by Add would make no difference.
    UnreadableLogs()
    {
        ::chmod(scratch.Path().c_str(), 0755);
        QDir().mkpath(Q(scratch / "logs"));
        ::chmod((scratch / "logs").c_str(), 0755);
        // Root ignores file modes, so zip is started through setpriv under another user id. Save
        // puts the prefix before zip's own arguments, and "--" ends the options meant for setpriv.
        if (::geteuid() == 0) {
            zipProgram = "/usr/bin/setpriv";
            zipPrefix = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", "/usr/bin/zip"};
        }
    }

    // The text is written before the mode is set, so a log with mode 0 still gets its content.
    void Add(const std::string& name, mode_t mode)
    {
        Write(scratch / ("logs/" + name), name + " text\n");
        ::chmod((scratch / ("logs/" + name)).c_str(), mode);
    }

    SavedLogs::Result Save(const QString& archive)
    {
        // Only the child process runs with fewer rights. It sends the archive to its output and
        // needs no write access to the scratch folder.
        return SavedLogs::writeArchive(zipProgram, zipPrefix + SavedLogs::zipArguments({Q(scratch / "logs")}), archive);
    }
};

TEST(SavedLogs, AnUnreadableLogIsLeftOutAndTheRestSaved)
{
    UnreadableLogs logs;
    logs.Add("corvanti.log", 0644);
    logs.Add("secret.log", 0);
    logs.Add("com.norwyn.corvanti.ctrl.log", 0644);
    const QString archive = Q(logs.scratch / "saved.zip");
    // Installed before the save so that its warning is caught. The count must be exactly one: the
    // left-out log is reported once, by its bare name.
    SpdlogCapture log;
    ASSERT_EQ(logs.Save(archive), SavedLogs::Result::Saved);
    EXPECT_EQ(ArchiveEntries(archive), QStringList({"com.norwyn.corvanti.ctrl.log", "corvanti.log"}));
    EXPECT_EQ(log.count("warning|save logs: secret.log left out of the archive"), 1u);
}

TEST(SavedLogs, NoReadableLogLeavesNoFile)
{
    UnreadableLogs logs;
    logs.Add("secret.log", 0);
    const QString archive = Q(logs.scratch / "saved.zip");
    // zip runs here but can read nothing. That is reported as Empty, not as Failed, and must not
    // leave an archive without entries.
    EXPECT_EQ(logs.Save(archive), SavedLogs::Result::Empty);
    EXPECT_FALSE(QFile::exists(archive));
}

TEST(SavedLogs, LeftOutEntriesFromZipsMessages)
{
    // Only the two messages that name an entry count, and the name is everything after the last
    // label, blanks included. General warnings such as "Permission denied" name no entry and are
    // skipped.
    const QString messages = "  adding: a.log (stored 0%)\n"
                             "\tzip warning: name not matched: /var/log/corvanti/gone.log\n"
                             "zip warning: Permission denied\n"
                             "\tzip warning: could not open for reading: secret log.log\n"
                             "zip warning: Not all files were readable\n";
    EXPECT_EQ(SavedLogs::leftOutEntries(messages), QStringList({"/var/log/corvanti/gone.log", "secret log.log"}));
    EXPECT_EQ(SavedLogs::leftOutEntries(""), QStringList());
}

TEST(SavedLogs, AnEmptyOrFailedArchiveLeavesNoFile)
{
    ScratchFolder scratch;
    const QString archive = Q(scratch / "logs.zip");
    const QString kept = Q(scratch / "kept.zip");
    Write(scratch / "kept.zip", "an earlier archive");

    // In the last two rows the program writes "PK", the start of a zip file, and then exits with 3
    // or kills its own shell. Output that looks right must not be saved when the program did not
    // end well.
    const struct
    {
        const char* name;
        QString program;
        QStringList arguments;
        SavedLogs::Result result;
    } cases[] = {
        {"no log folder", "/usr/bin/zip", SavedLogs::zipArguments({Q(scratch / "none")}), SavedLogs::Result::Empty},
        {"missing program", Q(scratch / "no-zip"), {"-o", "-", "-j"}, SavedLogs::Result::Failed},
        {"output then failure", "/bin/sh", {"-c", "printf PKpartial; exit 3"}, SavedLogs::Result::Failed},
        {"killed", "/bin/sh", {"-c", "printf PK; kill -9 $$"}, SavedLogs::Result::Failed},
    };
    // Each case runs twice, once for a path where no file exists and once over an earlier archive,
    // since a failure must neither create a file nor damage one.
    for (const auto& c : cases) {
        EXPECT_EQ(SavedLogs::writeArchive(c.program, c.arguments, archive), c.result) << c.name;
        EXPECT_FALSE(QFile::exists(archive)) << c.name;
        // An existing file keeps its content when nothing replaces it.
        EXPECT_EQ(SavedLogs::writeArchive(c.program, c.arguments, kept), c.result) << c.name;
        EXPECT_EQ(ReadAll(kept), "an earlier archive") << c.name;
    }
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed
    // after the failed runs.
    EXPECT_EQ(QDir(Q(scratch.Path())).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.zip"}));
}
