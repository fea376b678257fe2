#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvanti { namespace test {

// "openssl s_server" on a free loopback port (127.0.0.1:0), with the given further
// arguments, stopped when the object goes away. Its standard input stays open and silent.
class OpenSSLServer
{
public:
    explicit OpenSSLServer(const std::vector<std::string>& arguments);
    ~OpenSSLServer();
    OpenSSLServer(const OpenSSLServer&) = delete;
    OpenSSLServer& operator=(const OpenSSLServer&) = delete;

    // 0 when the server did not come up within 20 s.
    uint16_t Port() const { return m_port; }
    // What it printed so far (read without waiting).
    std::string Output();

private:
    void ReadAvailable(int waitMs);

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    uint16_t m_port = 0;
    std::string m_output;
};

} }
