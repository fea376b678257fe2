// The bytes that come out of the TLS layer, fed to the message connection's frame reader, with
// the dispatch, requests, acknowledgements, replies and answers behind it. A transport held in
// memory serves the input; the connection is the real one.
#include "Core/Logging.h"
#include "IO/Transport.h"
#include "JSON/Connection.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

namespace {

class MemoryTransport : public corvanti::IO::Transport
{
public:
    MemoryTransport(const uint8_t* data, size_t size)
        : m_data(reinterpret_cast<const char*>(data))
        , m_size(size)
    {
    }

    // Serves queued receives from the input until it runs dry, as the receive thread would.
    void Run()
    {
        while (!m_receives.empty()) {
            auto receive = std::move(m_receives.front());
            m_receives.pop_front();
            const size_t left = m_size - m_offset;
            const size_t n = receive.first;
            if (n <= left) {
                const char* at = m_data + m_offset;
                m_offset += n;
                receive.second(at, n, 0);
            } else {
                m_offset = m_size;
                receive.second(m_data, left, 32);
            }
        }
    }

    void Shutdown() override { m_dead = true; }
    std::string GetDescription() override { return "memory"; }
    int GetType() override { return 1; }
    bool IsOpen() override { return !m_dead; }
    void GetStatistics(uint64_t& in, uint64_t& out) override
    {
        in = m_offset;
        out = m_written;
    }
    void SetDirection(Direction) override {}
    Direction GetDirection() override { return Outgoing; }
    int Send(const char* p, size_t n) override
    {
        int err = 0;
        return Send(p, n, err);
    }
    int Send(const char*, size_t n, int& err) override
    {
        err = 0;
        if (m_dead)
            return -1;
        m_written += n;
        return static_cast<int>(n);
    }
    bool Send(const char*, size_t n, OnSent onSent) override
    {
        if (m_dead)
            return false;
        m_written += n;
        onSent(n, 0);
        return true;
    }
    bool SendWithoutWaiting(const char* p, size_t n, OnSent onSent) override { return Send(p, n, onSent); }
    // Sends take the asynchronous form, which completes at once.
    bool SendIfIdle(const char*, size_t, int&, size_t&) override { return false; }
    void SetSendTimeout(long) override {}
    bool Recv(size_t, OnRecv) override { return false; }
    bool RecvExact(size_t n, OnRecv onRecv) override
    {
        if (m_dead)
            return false;
        m_receives.emplace_back(n, std::move(onRecv));
        return true;
    }
    bool RecvUntil(char, OnRecv) override { return false; }
    bool RecvUntilChars(std::string, OnRecv) override { return false; }

private:
    const char* m_data;
    size_t m_size;
    size_t m_offset = 0;
    uint64_t m_written = 0;
    bool m_dead = false;
    std::deque<std::pair<size_t, OnRecv>> m_receives;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Info level without writers: the message log formats its lines and writes them nowhere.
    corvanti::Core::Logging::SetLevel(3, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using corvanti::JSON::Connection;
    auto transport = std::make_shared<MemoryTransport>(data, size);
    corvanti::JSON::ConnectionLimits limits;
    limits.maxFrameLength = 1u << 20;
    Connection::Ptr connection = Connection::Create(transport, "Fuzz", "fz-", limits);

    int failures = 0;
    Connection* raw = connection.get();
    // Without a loop the callbacks run at once, on the reading thread; answers go back out.
    connection->Launch(
        [raw](const std::string& cmd, const std::string& tag, const Json::Value&) {
            raw->Response(cmd, tag, "OK", corvanti::JSON::Object());
        },
        [&failures](const boost::system::error_code& error) {
            if (error.value() == 0)
                std::abort();  // a failure must never read as success
            ++failures;
        },
        boost::shared_ptr<corvanti::Core::WorkLoop>());
    // Waiting requests under the tags fz-0 to fz-3, so that replies and ACKs find them.
    for (int i = 0; i < 4; ++i) {
        Json::Value message;
        message["cmd"] = "fuzz";
        auto onResult = [](const Json::Value&) {};
        auto onFailure = [](const std::string&, const Json::Value&) {};
        if (i % 2)
            connection->Request(message, onResult, onFailure);
        else
            connection->Request(message, [](const Json::Value&) {}, onResult, onFailure);
    }
    transport->Run();
    if (failures > 1)
        std::abort();  // the owner hears of the link's failure once
    connection->Terminate();
    return 0;
}
