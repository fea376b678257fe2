/*
 * Poses as an X display that accepts connections but does not answer until the test lets it.
 * Listen picks a free display number, WaitForConnection accepts and holds a program's connection,
 * and Open starts a thread that joins the held connections to a real display and copies bytes both
 * ways. What a program sent while held stays in the socket's buffer and is passed on then. From
 * Open on, the thread owns the held descriptors; before that the destructor closes them.
 */
#include "DisplayGate.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The X socket of display number in the abstract namespace, where libxcb looks first.
sockaddr_un XSocketAddress(int number, socklen_t& length)
{
    // The first byte of sun_path stays zero, which marks an abstract name. Its length has to be
    // exact, as trailing zeros would count as part of the name: for 600 it is 2 + 1 + 19 = 22.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

// The real display's socket, in the abstract namespace or else in /tmp/.X11-unix.
int ConnectTo(int display)
{
    for (bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        sockaddr_un address = XSocketAddress(display, length);
        if (!abstract) {
            // Dropping the leading zero turns the abstract name into the file path; the ranges
            // overlap, so memcpy would not do. This length includes the terminating zero.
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

bool Copy(int from, int to)
{
    // Does a single read, which blocks unless poll has reported the descriptor. The end of the
    // stream counts as failure, so the caller closes the pair.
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

} // namespace

DisplayGate::~DisplayGate()
{
    // The relay looks at the flag at least every 100 ms when idle. It polls the listener too, so
    // that is closed only after the join.
    m_stop = true;
    if (m_relay.joinable()) {
        m_relay.join();
    } else {
        for (int fd : m_held)
            ::close(fd);
    }
    if (m_listener >= 0)
        ::close(m_listener);
}

int DisplayGate::Listen()
{
    // Starting from the process id keeps parallel tests apart: process 1234 starts at 600 + 34 =
    // 634. A number whose bind fails is passed over, up to 999.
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

bool DisplayGate::WaitForConnection(int limitMs)
{
    // Takes one connection per call. Belongs before Open, since the relay reads m_held once, when
    // it starts.
    pollfd entry = {m_listener, POLLIN, 0};
    if (::poll(&entry, 1, limitMs) != 1)
        return false;
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    m_held.push_back(fd);
    return true;
}

void DisplayGate::Open(int realDisplay)
{
    // Call this once: assigning over a thread that is still joinable terminates the program.
    m_relay = std::thread([this, realDisplay] { Relay(realDisplay); });
}

void DisplayGate::Relay(int realDisplay)
{
    std::vector<std::pair<int, int>> pairs;  // program side, server side
    for (int fd : m_held)
        pairs.emplace_back(fd, ConnectTo(realDisplay));
    while (!m_stop) {
        // Built anew each turn because pairs come and go. The 100 ms limit on poll lets m_stop be
        // noticed without traffic.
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
            // When the real display could not be reached the second descriptor is -1, which poll
            // ignores; the program's side is then closed, so it sees its connection end.
            bool alive = pairs[i].second >= 0;
            // Any event counts, not just POLLIN: after a hang-up or error the read drains what is
            // left, then fails and ends the pair.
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
    // Pairs still open when the gate stops are closed here, among them those first held in m_held.
    for (const auto& pair : pairs) {
        ::close(pair.first);
        if (pair.second >= 0)
            ::close(pair.second);
    }
}
