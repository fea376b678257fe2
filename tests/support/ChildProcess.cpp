/*
 * Runs work in a forked child and collects what it writes through pipes, with a single deadline
 * for reading and waiting. One entry point replaces the child with another program, the other
 * calls a function in the copied process and sends its text back. Both go the same way: make the
 * pipes, fork, close the parent's write ends, drain the read ends, then reap the child. The parent
 * must close its write ends before draining, because a pipe reports its end only when no writer is
 * left.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvanti { namespace test {

namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, const std::string& text)
{
    // A pipe may take only part of the text, so the loop goes on from the bytes already accepted.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Reads the given descriptors until all are closed or the deadline passes; true when all closed.
bool Drain(std::vector<std::pair<int, std::string*>> sources, Clock::time_point deadline)
{
    // Ended sources are closed and erased in the loop below, so this closes just the ones still
    // open.
    auto giveUp = [&sources] {
        for (auto& s : sources)
            ::close(s.first);
        return false;
    };
    while (!sources.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Whole milliseconds are counted, so a remainder of 0.4 ms is 0 and ends the wait.
        if (left <= 0)
            return giveUp();
        std::vector<pollfd> fds;
        for (auto& s : sources)
            fds.push_back(pollfd{s.first, POLLIN, 0});
        int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return giveUp();
        // Going backwards keeps fds and sources aligned while erasing: when 0 and 1 both end, 1
        // goes first and index 0 still names the same descriptor.
        for (size_t i = fds.size(); i-- > 0;) {
            // A hang-up sets revents without being asked for, so a closed pipe also reaches the
            // read, which then gives 0.
            if (!fds[i].revents)
                continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sources[i].second->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                sources.erase(sources.begin() + static_cast<long>(i));
            }
        }
    }
    return true;
}

// Waits for the child until the deadline, then kills it; returns the wait status or -1.
int Reap(pid_t pid, Clock::time_point deadline)
{
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return -1;
        // Tested after waitpid, so a child that has already exited yields its status even when the
        // deadline is now.
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        ::usleep(2000);
    }
}

} // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeLimitMs)
{
    ProgramResult result;
    int out[2], err[2];
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    std::vector<char*> args, vars;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env)
        vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        // The child reads an immediate end of input. The dup2 copies lose the close-on-exec flag,
        // while the pipe descriptors themselves vanish at execve.
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execve(args[0], args.data(), vars.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool drained = Drain({{out[0], &result.out}, {err[0], &result.err}}, deadline);
    // After a failed drain the time is used up, so the child gets no further grace.
    int status = Reap(pid, drained ? deadline : Clock::now());
    result.finished = drained && status != -1;
    // A program that could not be executed shows as exit code 127; one killed by a signal keeps
    // -1, yet still counts as finished.
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string RunInChild(const std::function<std::string()>& body, int timeLimitMs)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return "child failed: no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        WriteAll(pipeFds[1], body());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return "child failed: no fork";
    }
    std::string text;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    bool drained = Drain({{pipeFds[0], &text}}, deadline);
    int status = Reap(pid, drained ? deadline : Clock::now());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed: " + text;
    return text;
}

} }
