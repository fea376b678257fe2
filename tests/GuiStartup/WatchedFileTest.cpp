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
#include <vector>

#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using corvanti::test::ScratchFolder;

namespace {

// This process's inotify instances.
std::vector<int> InotifyDescriptors()
{
    std::vector<int> descriptors;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return descriptors;
    while (const dirent* entry = ::readdir(fds)) {
        const std::string fd = entry->d_name;
        char target[64] = {};
        if (::readlink(("/proc/self/fd/" + fd).c_str(), target, sizeof target - 1) > 0 &&
            std::string(target) == "anon_inode:inotify")
            descriptors.push_back(std::stoi(fd));
    }
    ::closedir(fds);
    return descriptors;
}

// The inodes that an inotify instance watches, from /proc/self/fdinfo.
std::set<unsigned long> InodesWatchedBy(int fd)
{
    std::set<unsigned long> inodes;
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line;
    while (std::getline(info, line)) {
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), "inotify wd:%*x ino:%lx", &inode) == 1)
            inodes.insert(inode);
    }
    return inodes;
}

// The inodes that this process's inotify instances watch.
std::set<unsigned long> WatchedInodes()
{
    std::set<unsigned long> inodes;
    for (int fd : InotifyDescriptors()) {
        const std::set<unsigned long> more = InodesWatchedBy(fd);
        inodes.insert(more.begin(), more.end());
    }
    return inodes;
}

// The inotify instance that watches inode; -1 when none does.
int InotifyWatching(unsigned long inode)
{
    for (int fd : InotifyDescriptors()) {
        if (InodesWatchedBy(fd).count(inode))
            return fd;
    }
    return -1;
}

// The bytes of events waiting to be read on an inotify instance. The kernel queues an event
// within the call that caused it, so this needs no waiting.
int PendingBytes(int fd)
{
    int pending = -1;
    return ::ioctl(fd, FIONREAD, &pending) == 0 ? pending : -1;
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

    // Other programs write beside it, in every way: no event reaches this process, so nothing
    // wakes up for them. (A wake-up would tell nobody, the file being as it was.)
    const int inotify = InotifyWatching(InodeOf(path));
    ASSERT_GE(inotify, 0);
    ASSERT_EQ(PendingBytes(inotify), 0);
    Replace(scratch / "other.ini", "[General]\n");
    std::ofstream(scratch / "other.ini", std::ios::app) << "more=1\n";
    ASSERT_EQ(std::remove((scratch / "other.ini").c_str()), 0);
    EXPECT_EQ(PendingBytes(inotify), 0);
    // Then the file changes, and that is heard.
    Replace(path, "[General]\nloglevel=error\n");
    EXPECT_GT(PendingBytes(inotify), 0);
    ASSERT_TRUE(watch.Hears(1)) << watch.changes;

    watched = WatchedInodes();
    EXPECT_EQ(watched.count(InodeOf(scratch.Path())), 0u);
    EXPECT_EQ(watched.count(InodeOf(path)), 1u);
    // The replaced file is watched: a write in place is heard.
    std::ofstream(path, std::ios::app) << "showTraffic=true\n";
    ASSERT_TRUE(watch.Hears(2)) << watch.changes;
}

} // namespace
