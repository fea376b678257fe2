#include "SavedLogs.h"

#include "ScratchFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using corvanti::test::ScopedEnv;
using corvanti::test::ScratchFolder;

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const std::string& path, const std::string& content)
{
    ASSERT_TRUE(ScratchFolder::WriteFile(path, content)) << path;
}

} // namespace

TEST(SavedLogs, ProposedNameCarriesTheLocalTime)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(SavedLogs::proposedName(time), "Corvanti logs at 2024-03-05 14-07-09.zip");
}

TEST(SavedLogs, BothLogFoldersInOrderAndTheHomeFolderFromHOME)
{
    ScratchFolder home;
    ScopedEnv env("HOME", home.Path().c_str());
    EXPECT_EQ(SavedLogs::logFolders(),
              QStringList({"/Library/Logs/Corvanti", Q(home.Path()) + "/Library/Logs/Corvanti"}));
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
    EXPECT_EQ(arguments, QStringList({"-o", "-", "-j", Q(scratch / "system/daemon.log"),
                                      Q(scratch / "user/com.norwyn.corvanti.ctrl.1.log"), Q(scratch / "user/corvanti.log")}));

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

    const SavedLogs::Result result = SavedLogs::writeArchive(
        "/usr/bin/zip", SavedLogs::zipArguments({Q(scratch / "logs with blanks")}), archive);

    ASSERT_EQ(result, SavedLogs::Result::Saved);
    EXPECT_TRUE(ReadAll(archive).startsWith("PK"));
    // The entries are stored without folders.
    QProcess list;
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
}

TEST(SavedLogs, AnEmptyOrFailedArchiveLeavesNoFile)
{
    ScratchFolder scratch;
    const QString archive = Q(scratch / "logs.zip");
    const QString kept = Q(scratch / "kept.zip");
    Write(scratch / "kept.zip", "an earlier archive");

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
    for (const auto& c : cases) {
        EXPECT_EQ(SavedLogs::writeArchive(c.program, c.arguments, archive), c.result) << c.name;
        EXPECT_FALSE(QFile::exists(archive)) << c.name;
        // An existing file keeps its content when nothing replaces it.
        EXPECT_EQ(SavedLogs::writeArchive(c.program, c.arguments, kept), c.result) << c.name;
        EXPECT_EQ(ReadAll(kept), "an earlier archive") << c.name;
    }
    EXPECT_EQ(QDir(Q(scratch.Path())).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.zip"}));
}
