/*
 * Runs peer programs as child processes and exchanges JSON lines with them over pipes. Spawn does
 * the forking for both kinds of start: StartSimulator learns the port from the child's first
 * output line, while StartServer is given the port and probes it until it accepts. Call writes one
 * line and takes the next line from ReadLine as the answer. Stop releases the child, the pipes and
 * the buffered text, and serves the failed starts as well as the destructor.
 */
#include "SimProcess.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

namespace corvanti { namespace testing {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point After(double seconds)
{
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Never negative, because poll takes a negative time-out as no limit. Less than a whole
// millisecond left counts as 0, that is, as expired.
int MillisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}

SimProcess::~SimProcess()
{
    Stop();
}

std::string SimProcess::Simulator(const std::string& name)
{
    return std::string(CORVANTI_TEST_SOURCE_DIR) + "/sim/" + name;
}

// Binds to port 0, reads back the kernel's choice and closes the socket again, so the port is free
// but not reserved on return. Gives 0 on failure.
uint16_t SimProcess::FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

// Probes by connecting, with a new socket for each try and 20 ms between tries. It tries at least
// once even when seconds is 0. The successful probe is closed at once, so the server sees one
// short connection from it.
bool SimProcess::WaitForPort(uint16_t port, double seconds)
{
    Clock::time_point deadline = After(seconds);
    do {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

bool SimProcess::Spawn(const std::vector<std::string>& argv, const std::string& logFile)
{
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::vector<char*> args;
    // execv wants non-const pointers but leaves the strings alone. They belong to argv, which
    // outlives the call.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        // Without a log file the child's errors go to the test's own stderr. With one, both
        // streams go to the file and nothing arrives on the pipe.
        if (logFile.empty()) {
            dup2(out[1], 1);
        } else {
            int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 1);
            dup2(log, 2);
        }
        // dup2 onto the same number keeps close-on-exec; the streams must survive exec.
        fcntl(0, F_SETFD, 0);
        fcntl(1, F_SETFD, 0);
        fcntl(2, F_SETFD, 0);
        // An ignored signal stays ignored across exec, so the child would otherwise inherit that
        // setting from the test process.
        signal(SIGPIPE, SIG_DFL);
        // A peer must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // execv returns only on failure; _exit then ends the child without running the exit
        // handlers copied from the test process.
        execv(args[0], args.data());
        _exit(127);
    }
    // With the child's ends closed here, the parent sees the end of the output once the child's
    // side is closed.
    close(in[0]);
    close(out[1]);
    // The members are set only after a successful fork, so a failure leaves the object as it was.
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    m_pid = pid;
    m_toChild = in[1];
    m_fromChild = out[0];
    return true;
}

bool SimProcess::StartSimulator(const std::vector<std::string>& argv, double seconds)
{
    if (!Spawn(argv, std::string()))
        return false;
    std::string line;
    Json::Value first;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // The first line must be a JSON object with an unsigned port, such as {"port": 40123}. The
    // checks run in this order because indexing first is only valid once it is known to be an
    // object.
    if (!ReadLine(line, seconds) || !reader->parse(line.data(), line.data() + line.size(), &first, nullptr)
        || !first.isObject() || !first["port"].isUInt()) {
        ADD_FAILURE() << "simulator " << argv.back() << " did not start: '" << line << "'";
        Stop();
        return false;
    }
    m_port = static_cast<uint16_t>(first["port"].asUInt());
    return true;
}

bool SimProcess::StartServer(const std::vector<std::string>& argv, uint16_t port, const std::string& logFile,
                             double seconds)
{
    if (!Spawn(argv, logFile))
        return false;
    // Set before the checks below, so that a Stop after a failed start already knows to send
    // SIGTERM.
    m_server = true;
    m_port = port;
    // Listening, and still alive: another program may have taken the port in the meantime.
    int status = 0;
    // waitpid gives 0 while the child runs. If it has ended, this call reaps it, and the waitpid
    // in Stop then fails and ends the loop there.
    if (!WaitForPort(port, seconds) || waitpid(m_pid, &status, WNOHANG) != 0) {
        Stop();
        return false;
    }
    return true;
}

void SimProcess::Stop()
{
    // Has to come before the wait, since the closed input is what makes a simulator end.
    if (m_toChild >= 0) {
        close(m_toChild);
        m_toChild = -1;
    }
    if (m_pid > 0) {
        // Simulators end at the end of their input; server programs need a signal.
        Clock::time_point deadline = After(3.0);
        int status = 0;
        bool signalled = false;
        for (;;) {
            pid_t done = waitpid(m_pid, &status, WNOHANG);
            // Either the child was reaped just now or there is none left to wait for; only an
            // interrupted call is tried again.
            if (done == m_pid || (done < 0 && errno != EINTR))
                break;
            if (!signalled && m_server) {
                kill(m_pid, SIGTERM);
                signalled = true;
            }
            // After 3 seconds the child is killed, and the blocking waitpid reaps it so that no
            // zombie stays behind.
            if (Clock::now() >= deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }
    m_server = false;
    if (m_fromChild >= 0) {
        close(m_fromChild);
        m_fromChild = -1;
    }
    // Leftover text must not be read as the first line of the next child.
    m_pending.clear();
}

bool SimProcess::ReadLine(std::string& line, double seconds)
{
    Clock::time_point deadline = After(seconds);
    for (;;) {
        // Buffered lines are served before the pipe is read. If "a\nb\nc" arrives in one read,
        // this call gives "a", the next gives "b", and "c" waits for its newline.
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        if (m_fromChild < 0)
            return false;
        // Worked out anew in each round, so neither partial lines nor interrupted polls extend the
        // deadline.
        int left = MillisecondsLeft(deadline);
        if (left == 0)
            return false;
        pollfd entry = {m_fromChild, POLLIN, 0};
        int ready = poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[65536];
        ssize_t n = read(m_fromChild, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

Json::Value SimProcess::Call(const Json::Value& command, double seconds)
{
    Json::StreamWriterBuilder writer;
    // No indentation keeps the JSON on one line, which matters because the newline ends the
    // message.
    writer["indentation"] = "";
    std::string text = Json::writeString(writer, command) + "\n";
    size_t done = 0;
    // A write may take only part of the text, so the loop goes on from done until all of it is out
    // or the pipe fails.
    while (m_toChild >= 0 && done < text.size()) {
        ssize_t n = write(m_toChild, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    std::string line;
    Json::Value answer;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // A command that was not fully written fails at once, without waiting for an answer. The time
    // limit covers only the reading.
    if (done != text.size() || !ReadLine(line, seconds)
        || !reader->parse(line.data(), line.data() + line.size(), &answer, nullptr)) {
        ADD_FAILURE() << "no answer from the peer to " << text;
        return Json::Value();
    }
    return answer;
}

} }
