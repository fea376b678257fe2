// A file followed by inotify: from the deepest folder that exists down to the file as they
// appear, and, once it exists, the file alone, so that other programs' files beside it wake
// nobody.

#include "ScratchFolder.h"
#include "settings/WatchedFile.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using corvanti::test::ScratchFolder;

namespace {

// The inodes that this process's inotify instances watch, from /proc/self/fdinfo.
std::set<unsigned long> WatchedInodes()
{
    std::set<unsigned long> inodes;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return inodes;
    while (const dirent* entry = ::readdir(fds)) {
        const std::string fd = entry->d_name;
        char target[64] = {};
        if (::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1) <= 0 ||
            std::string(target) != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd);
        std::string line;
        while (std::getline(info, line)) {
            unsigned long inode = 0;
            if (std::sscanf(line.c_str(), "inotify wd:%*x ino:%lx", &inode) == 1)
                inodes.insert(inode);
        }
    }
    ::closedir(fds);
    return inodes;
}

unsigned long InodeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned long>(info.st_ino) : 0;
}

// As QSettings and editors write: a new file renamed onto the old one.
void Replace(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(ScratchFolder::WriteFile(path + ".new", text));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

struct Watch
{
    explicit Watch(const std::string& path)
        : file(QString::fromStdString(path))
    {
        QObject::connect(&file, &WatchedFile::changed, [this] { ++changes; });
    }

    bool Hears(int expected) { return QTest::qWaitFor([&] { return changes == expected; }, 20000); }

    WatchedFile file;
    int changes = 0;
};

TEST(WatchedFile, AFolderMissingAtTheStartIsFollowedDownToTheFile)
{
    ScratchFolder scratch;
    const std::string folder = scratch / "config/corvanti";
    const std::string path = folder + "/defaults.ini";
    Watch watch(path);

    ASSERT_EQ(::mkdir((scratch / "config").c_str(), 0700), 0);
    QTest::qWait(0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Made there by another program: not the file.
    ASSERT_TRUE(ScratchFolder::WriteFile(folder + "/other.ini", "[General]\n"));
    Replace(path, "[General]\nloglevel=error\n");
    ASSERT_TRUE(watch.Hears(1)) << watch.changes;
    // Then the file itself is followed: written in place, removed, made again.
    // (Appended with one write: one change, where a truncation and a write could be two.)
    std::ofstream(path, std::ios::app) << "loglevel=debug\n";
    ASSERT_TRUE(watch.Hears(2)) << watch.changes;
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(watch.Hears(3)) << watch.changes;
    Replace(path, "[General]\n");
    ASSERT_TRUE(watch.Hears(4)) << watch.changes;
}

TEST(WatchedFile, OtherFilesBesideAnExistingFileWakeNobody)
{
    ScratchFolder scratch;
    const std::string path = scratch / "defaults.ini";
    ASSERT_TRUE(ScratchFolder::WriteFile(path, "[General]\n"));
    Watch watch(path);

    // Only the file is watched, and after a replacement the new file.
    std::set<unsigned long> watched = WatchedInodes();
    EXPECT_EQ(watched.count(InodeOf(scratch.Path())), 0u);
    EXPECT_EQ(watched.count(InodeOf(path)), 1u);

    // Other programs write beside it, in every way; then the file changes. Had the others been
    // heard, they would have come first.
    Replace(scratch / "other.ini", "[General]\n");
    std::ofstream(scratch / "other.ini", std::ios::app) << "more=1\n";
    ASSERT_EQ(std::remove((scratch / "other.ini").c_str()), 0);
    Replace(path, "[General]\nloglevel=error\n");
    ASSERT_TRUE(watch.Hears(1)) << watch.changes;
    QTest::qWait(0);
    EXPECT_EQ(watch.changes, 1);

    watched = WatchedInodes();
    EXPECT_EQ(watched.count(InodeOf(scratch.Path())), 0u);
    EXPECT_EQ(watched.count(InodeOf(path)), 1u);
    // The replaced file is watched: a write in place is heard.
    std::ofstream(path, std::ios::app) << "showTraffic=true\n";
    ASSERT_TRUE(watch.Hears(2)) << watch.changes;
}

} // namespace
