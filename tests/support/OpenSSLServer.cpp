/*
 * Runs openssl s_server as a child and learns its port from what it prints. The constructor forks
 * it with pipes on its standard streams and reads until the ACCEPT line arrives. ReadAvailable
 * gathers the output in m_output for both the constructor and Output. The destructor ends and
 * reaps the child before closing the pipes.
 */
#include "OpenSSLServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanti { namespace test {

OpenSSLServer::OpenSSLServer(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = { "/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:0" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of argv, which must not change from here until execv.
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(&a[0]);
    args.push_back(nullptr);

    // Close-on-exec drops the original pipe ends in the child; the copies that dup2 makes on 0, 1
    // and 2 do not inherit the flag and stay open.
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Holding this end open keeps the child from seeing the end of its input.
    m_stdin = in[1];
    m_stdout = out[0];
    if (m_pid < 0)
        return;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_port == 0 && std::chrono::steady_clock::now() < deadline && m_stdout >= 0) {
        ReadAvailable(100);
        const size_t at = m_output.find("ACCEPT ");
        // The port is parsed only once the newline is there, since a read may stop in the middle
        // of the number.
        const size_t end = at == std::string::npos ? at : m_output.find('\n', at);
        if (end != std::string::npos) {
            const std::string line = m_output.substr(at, end - at);
            const size_t colon = line.rfind(':');
            if (colon != std::string::npos)
                m_port = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
            break;
        }
    }
}

OpenSSLServer::~OpenSSLServer()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // With WNOHANG, 0 means the child still runs. It gets 5 seconds to act on SIGTERM before
        // SIGKILL.
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            ::usleep(2000);
        }
    }
    if (m_stdin >= 0)
        ::close(m_stdin);
    if (m_stdout >= 0)
        ::close(m_stdout);
}

void OpenSSLServer::ReadAvailable(int waitMs)
{
    if (m_stdout < 0)
        return;
    pollfd fd{ m_stdout, POLLIN, 0 };
    while (::poll(&fd, 1, waitMs) > 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_stdout, buffer, sizeof(buffer));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            ::close(m_stdout);
            // -1 marks the output as ended, which also stops the constructor's loop.
            m_stdout = -1;
            return;
        }
        m_output.append(buffer, static_cast<size_t>(n));
        // Only the first poll waits; later rounds just drain what is already there.
        waitMs = 0;
    }
}

std::string OpenSSLServer::Output()
{
    ReadAvailable(0);
    return m_output;
}

} }
