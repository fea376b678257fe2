#pragma once

#include <functional>
#include <string>
#include <vector>

namespace corvanti { namespace test {

struct ProgramResult
{
    bool finished = false; // false: could not start, or killed at the time limit
    int exitCode = -1;     // the exit status, or -1 when killed by a signal
    std::string out;
    std::string err;
};

// Runs a program with exactly the given environment ("NAME=value" entries), with stdin closed;
// kills it when it runs past the time limit.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeLimitMs = 60000);

// Runs body in a forked copy of this process (for tests that change the process's identity,
// root folder or umask) and returns what body returned, or "child failed: ..." when the child
// died or ran past the time limit. The child leaves with _exit, running no handlers.
std::string RunInChild(const std::function<std::string()>& body, int timeLimitMs = 60000);

} }
