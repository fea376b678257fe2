// The real program, stopped by SIGTERM while Qt is still being set up (it is connecting to its X
// display), ends by its clean stop once its main loop runs, not by the signal.
//
// The program's display is a socket of the test's own: its connection shows that the program
// runs its main and is inside the construction of the application; the signal goes then, and
// only afterwards is the connection carried on to a real X server (Xvfb).

#include "ProgramEnvironment.h"
#include "ScratchFolder.h"
#include "FileText.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using corvanti::test::ScratchFolder;

namespace {

// The X socket of display number in the abstract namespace, where libxcb looks first.
sockaddr_un XSocketAddress(int number, socklen_t& length)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// A display that takes the program's connections and, once opened, carries each on to the real
// display.
class DisplayGate
{
public:
    ~DisplayGate()
    {
        m_stop = true;
        if (m_relay.joinable())
            m_relay.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    // A free display number; -1 when none could be had.
    int Listen()
    {
        for (int number = 600 + ::getpid() % 300; number < 1000; ++number) {
            if (QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = 0;
            const sockaddr_un address = XSocketAddress(number, length);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 8) == 0) {
                m_listener = fd;
                return number;
            }
            if (fd >= 0)
                ::close(fd);
        }
        return -1;
    }

    // Waits for the first connection; false when none came within the limit.
    bool WaitForConnection(int limitMs)
    {
        pollfd entry = {m_listener, POLLIN, 0};
        if (::poll(&entry, 1, limitMs) != 1)
            return false;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        m_held.push_back(fd);
        return true;
    }

    // Carries the held connection and every later one on to the real display.
    void Open(int realDisplay)
    {
        m_relay = std::thread([this, realDisplay] { Relay(realDisplay); });
    }

private:
    // The real display's socket, in the abstract namespace or else in /tmp/.X11-unix.
    static int ConnectTo(int display)
    {
        for (bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            socklen_t length = 0;
            sockaddr_un address = XSocketAddress(display, length);
            if (!abstract) {
                std::memmove(address.sun_path, address.sun_path + 1, sizeof(address.sun_path) - 1);
                length = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(address.sun_path) + 1);
            }
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
                return fd;
            if (fd >= 0)
                ::close(fd);
        }
        return -1;
    }

    void Relay(int realDisplay)
    {
        std::vector<std::pair<int, int>> pairs;  // program side, server side
        for (int fd : m_held)
            pairs.emplace_back(fd, ConnectTo(realDisplay));
        while (!m_stop) {
            std::vector<pollfd> entries = {{m_listener, POLLIN, 0}};
            for (const auto& pair : pairs) {
                entries.push_back({pair.first, POLLIN, 0});
                entries.push_back({pair.second, POLLIN, 0});
            }
            if (::poll(entries.data(), entries.size(), 100) <= 0)
                continue;
            if (entries[0].revents & POLLIN) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0)
                    pairs.emplace_back(fd, ConnectTo(realDisplay));
            }
            std::vector<std::pair<int, int>> open;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const pollfd& from = entries[1 + 2 * i];
                const pollfd& to = entries[2 + 2 * i];
                bool alive = pairs[i].second >= 0;
                if (alive && from.revents)
                    alive = Copy(pairs[i].first, pairs[i].second);
                if (alive && to.revents)
                    alive = Copy(pairs[i].second, pairs[i].first);
                if (alive) {
                    open.push_back(pairs[i]);
                } else {
                    ::close(pairs[i].first);
                    if (pairs[i].second >= 0)
                        ::close(pairs[i].second);
                }
            }
            pairs.swap(open);
        }
        for (const auto& pair : pairs) {
            ::close(pair.first);
            if (pair.second >= 0)
                ::close(pair.second);
        }
    }

    static bool Copy(int from, int to)
    {
        char buffer[65536];
        const ssize_t count = ::read(from, buffer, sizeof(buffer));
        if (count <= 0)
            return false;
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = ::write(to, buffer + done, size_t(count - done));
            if (written <= 0)
                return false;
            done += written;
        }
        return true;
    }

    int m_listener = -1;
    std::vector<int> m_held;
    std::thread m_relay;
    std::atomic<bool> m_stop{false};
};

TEST(EarlySignal, SigtermWhileTheApplicationIsBuiltRunsTheCleanStop)
{
    if (!QFile::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb on this machine";
    ScratchFolder home;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home / "prefs")));
    ASSERT_TRUE(ScratchFolder::WriteFile(home / "prefs/com.norwyn.corvanti.global.json", "{}"));

    QProcess xvfb;
    // -displayfd: the server picks a free display and writes its number.
    xvfb.start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForReadyRead(30000));
    const int realDisplay = QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed().toInt();

    DisplayGate gate;
    const int display = gate.Listen();
    ASSERT_GE(display, 0);

    QProcessEnvironment env = ProgramEnvironment(QString::fromStdString(home.Path()), QString::fromStdString(home / "prefs"));
    env.insert("DISPLAY", QString(":%1").arg(display));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // As in DisplayLoss: libxkbcommon-x11 trips AddressSanitizer's strict string check.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS").replace("strict_string_checks=1", "strict_string_checks=0"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(CORVANTI_APP_PROGRAM, {"--no-setup"});
    ASSERT_TRUE(app.waitForStarted(30000));

    // The program waits for its display's answer inside the application's construction.
    ASSERT_TRUE(gate.WaitForConnection(60000));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    gate.Open(realDisplay);

    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString text = FileText(QString::fromStdString(home / ".local/state/corvanti/corvanti.log"));
    const qsizetype stopping = text.indexOf("Stopping Corvanti UI...");
    EXPECT_GE(stopping, 0) << text.toStdString();
    EXPECT_GT(text.indexOf("Corvanti UI stopped."), stopping) << text.toStdString();

    xvfb.terminate();
    xvfb.waitForFinished(30000);
}

} // namespace
