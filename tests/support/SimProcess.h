#pragma once

#include <json/value.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvanti { namespace testing {

// A peer program run by a test: a simulator in tests/sim driven over its standard input and
// output (one JSON object per line), or a real server program whose output goes to a file.
// The program is stopped when the object goes away; a peer that does not answer in time is
// reported to GoogleTest and gives a null reply, so a test never hangs on it.
class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts a simulator and reads its first line ({"port": N}); false when it did not come.
    bool StartSimulator(const std::vector<std::string>& argv, double seconds = 20.0);
    // Starts a server program with its output in logFile, and waits until 127.0.0.1:port
    // takes connections; false when it does not or the program ended (port taken).
    bool StartServer(const std::vector<std::string>& argv, uint16_t port, const std::string& logFile,
                     double seconds = 10.0);
    // Closes the program's input, waits a little for it to end, then kills it.
    void Stop();

    bool Running() const { return m_pid > 0; }
    uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }

    // Sends one command and returns the answer line as JSON (null on failure).
    Json::Value Call(const Json::Value& command, double seconds = 20.0);

    // The path of a simulator in tests/sim, and Debian's Python that runs them.
    static std::string Simulator(const std::string& name);
    static const char* Python() { return "/usr/bin/python3"; }
    // A loopback port that nothing listens on right now (for a server program to take).
    static uint16_t FreePort();
    // Waits until something accepts connections on 127.0.0.1:port.
    static bool WaitForPort(uint16_t port, double seconds);

private:
    bool Spawn(const std::vector<std::string>& argv, const std::string& logFile);
    bool ReadLine(std::string& line, double seconds);

    pid_t m_pid = -1;
    bool m_server = false;
    int m_toChild = -1;
    int m_fromChild = -1;
    uint16_t m_port = 0;
    std::string m_pending;
};

} }
