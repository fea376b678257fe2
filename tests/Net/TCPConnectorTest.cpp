/*
 * Runs TCPConnector against real loopback sockets and a scripted SOCKS5 proxy, and checks which
 * route it takes, what its callback receives and when its worker threads end. Simple cases go
 * through ConnectAndWait; those about cancelling, terminating or reusing a connector pass their
 * own callback and wait on a semaphore that it signals. Much of the evidence is log text, counted
 * from a mark so that earlier entries stay out. Settings and log are shared by the whole process,
 * so the fixture resets the settings before each test, and tests that need a setting write it
 * before they create the connector.
 */
#include "Core/Semaphore.h"
#include "Net/TCPConnector.h"
#include "Net/TCPConnectorImpl.h"
#include "Settings/Network.h"

#include "GlobalSettingsFile.h"
#include "LogCapture.h"
#include "LoopbackSockets.h"
#include "NetTestHelpers.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <chrono>
#include <thread>

using namespace corvanti;
using corvanti::Net::TCPConnector;
using corvanti::nettest::ConnectAndWait;
using corvanti::nettest::Connected;
using corvanti::nettest::Listener;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LogCapture;
using corvanti::testing::SimProcess;

namespace {

// Starts each test without a proxy or timeout settings and with a fresh log mark. Tests that
// change a timeout need not restore it, because the next SetUp removes both keys.
class TCPConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Instance();
        nettest::ClearProxy();
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::connect_timeout_ms);
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_timeout_ms);
        // Taken last, so that nothing logged during the reset above is counted as the test's own.
        m_mark = LogCapture::Instance().Mark();
    }
    void TearDown() override { nettest::ClearProxy(); }

    // Tests mostly compare this with an exact number, so a message logged twice fails just as a
    // missing one does.
    size_t Logged(const std::string& text) const { return LogCapture::Instance().Count(text, m_mark); }

    // The position of the first entry containing text since the mark, or -1.
    long LoggedAt(const std::string& text) const
    {
        // Positions count from the mark, not from the start of the log, so two results can be
        // compared only while m_mark stays the same.
        std::vector<LogCapture::Entry> entries = LogCapture::Instance().Since(m_mark);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].text.find(text) != std::string::npos)
                return static_cast<long>(i);
        }
        return -1;
    }

    // Normally set once in SetUp; a test that loops over cases may move it forward so that each
    // case counts only its own entries.
    size_t m_mark = 0;
};

// What one connect's callback reports. The callback owns it too, so that a call after the test
// stopped waiting (and left its scope) writes into something that still exists.
struct Outcome
{
    // Starts at -1 because 0 is what a failed connect reports: a callback that never ran can thus
    // be told from one that reported failure.
    std::atomic<int> socket{-1};
    std::atomic<int> worker{0};
    corvanti::Core::Semaphore done;
};

// The returned callback holds its own reference to outcome and leaves the socket open, so the test
// has to close it. The signal comes last: whoever wakes from done.Wait finds both socket and
// worker already written.
TCPConnector::OnConnect Report(const std::shared_ptr<Outcome>& outcome)
{
    return [outcome](int s, std::string) {
        outcome->socket = s;
        outcome->worker = nettest::CurrentThreadId();
        outcome->done.Signal();
    };
}

int IntOption(int fd, int level, int name)
{
    // Stays -1 when getsockopt fails. The callers expect 1 or 10, so a failed query shows up as a
    // mismatch.
    int value = -1;
    socklen_t length = sizeof(value);
    getsockopt(fd, level, name, &value, &length);
    return value;
}

std::string LocalPort(int fd)
{
    sockaddr_storage address;
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Both address families keep the port in network byte order, hence ntohs: port 8080, 0x1F90,
    // would read as 0x901F on a little-endian machine without it. The family decides which
    // structure the storage is read as.
    return std::to_string(ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port));
}

// A scripted SOCKS5 proxy that grants every CONNECT of the given number of connections.
bool StartGrantingSOCKS5(SimProcess& proxy, int connections)
{
    if (!proxy.StartSimulator({SimProcess::Python(), SimProcess::Simulator("scriptproxy.py")}))
        return false;
    Json::Value script(Json::arrayValue);
    // One list of steps for each connection. The order follows the SOCKS5 dialogue: the greeting
    // has to be answered before the client sends its CONNECT request, which is then read and
    // granted.
    for (int i = 0; i < connections; ++i) {
        Json::Value steps(Json::arrayValue);
        // append returns a reference to the element now inside the array, so the key is set there
        // and not on a temporary. A SOCKS5 greeting is a version, a method count and the methods,
        // so three bytes fit a client that offers exactly one method.
        steps.append(Json::Value(Json::objectValue))["read"] = 3;
        steps.append(Json::Value(Json::objectValue))["send"] = "0500";
        steps.append(Json::Value(Json::objectValue))["read_socks5"] = 1;
        steps.append(Json::Value(Json::objectValue))["send"] = "05000001" "7f000001" "0050";
        steps.append(Json::Value(Json::objectValue))["stall"] = 1;
        script.append(steps);
    }
    Json::Value command;
    command["cmd"] = "script";
    command["connections"] = script;
    return proxy.Call(command)["ok"].asBool();
}

// Waits until condition holds, checking every millisecond; false after seconds.
bool WaitUntil(const std::function<bool()>& condition, double seconds)
{
    // The steady clock keeps the limit right when the system time is changed. The condition is
    // tested before the deadline, so it is checked once even with a limit of 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Asks the simulator for its list of connections and returns the length. A reply without that list
// counts as 0.
int ProxyConnections(SimProcess& proxy)
{
    Json::Value command;
    command["cmd"] = "received";
    return static_cast<int>(proxy.Call(command)["connections"].size());
}

}

TEST_F(TCPConnectorTest, DirectConnectionHandsOverAConfiguredSocket)
{
    Listener target;
    Connected result = ConnectAndWait(TCPConnector::DirectOnly, "127.0.0.1", target.PortText());
    ASSERT_TRUE(result.called);
    // Fatal, unlike most checks below, because everything after it works on this descriptor.
    ASSERT_GT(result.socket, 0);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.peer, "[127.0.0.1]:" + target.PortText() + ":" + LocalPort(result.socket));
    EXPECT_EQ(result.threadName, "c:[127.0.0.1]:" + target.PortText());
    EXPECT_NE(result.thread, std::this_thread::get_id());
    EXPECT_TRUE(target.WaitAccepted(1));

    // Blocking, without delay, with keep-alive probes every second.
    EXPECT_EQ(fcntl(result.socket, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(IntOption(result.socket, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(IntOption(result.socket, SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(IntOption(result.socket, IPPROTO_TCP, TCP_KEEPINTVL), 1);
    EXPECT_EQ(IntOption(result.socket, IPPROTO_TCP, TCP_KEEPIDLE), 10);
    EXPECT_EQ(Logged("Connecting directly to '127.0.0.1:" + target.PortText() + "'..."), 1u);
    EXPECT_EQ(Logged("Connected to '[127.0.0.1]:" + target.PortText() + "' from local port " + LocalPort(result.socket)
                     + "."),
              1u);

    // The socket carries bytes both ways.
    int accepted = target.Connection(0);
    ASSERT_TRUE(nettest::WriteAll(result.socket, "ping"));
    EXPECT_EQ(nettest::ReadSome(accepted, 4), "ping");
    // The socket belongs to whoever receives it from the callback, so each test closes what it
    // gets.
    close(result.socket);
}

TEST_F(TCPConnectorTest, RefusedConnectionReportsSocketZero)
{
    nettest::RefusingPort refusing;
    const std::string port = refusing.PortText();
    Connected result = ConnectAndWait(TCPConnector::DirectOnly, "127.0.0.1", port);
    ASSERT_TRUE(result.called);
    // Failure arrives through the callback as socket 0, not as a negative number. The log carries
    // the error number twice: once for the TCP attempt on the address and once for the direct
    // route as a whole.
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(result.peer, "[127.0.0.1]:" + port);
    EXPECT_EQ(Logged("Failed to connect to '[127.0.0.1]:" + port + "' using TCP: " + std::to_string(ECONNREFUSED)), 1u);
    EXPECT_EQ(Logged("Failed to connect directly to '127.0.0.1:" + port + "': " + std::to_string(ECONNREFUSED) + "."),
              1u);
}

TEST_F(TCPConnectorTest, UnresolvableHostFails)
{
    // The .invalid top-level domain is reserved and never resolves, so this fails in name
    // resolution, before there is an address to connect to.
    Connected result = ConnectAndWait(TCPConnector::DirectOnly, "no-such-host.invalid", "80");
    ASSERT_TRUE(result.called);
    EXPECT_EQ(result.socket, 0);
    EXPECT_EQ(Logged("Failed to resolve address of remote peer '[no-such-host.invalid]:80'"), 1u);
}

TEST_F(TCPConnectorTest, BadArgumentsAreRefused)
{
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
    // Refusal is told by the return value of Connect, and the log names the reason. The two calls
    // each leave out one thing, first the endpoints and then the callback, so each message can be
    // tied to its cause.
    EXPECT_FALSE(connector->Connect(TCPConnector::Endpoints(), [](int, std::string) {}));
    EXPECT_EQ(Logged("Bad arguments: no endpoints"), 1u);
    EXPECT_FALSE(connector->Connect("127.0.0.1", "1", TCPConnector::OnConnect()));
    EXPECT_EQ(Logged("Bad arguments: no callback"), 1u);
}

TEST_F(TCPConnectorTest, SecondEndpointAfterAFailedFirst)
{
    Listener target;
    nettest::RefusingPort refusing;
    const std::string deadPort = refusing.PortText();
    TCPConnector::Endpoints endpoints;
    // The dead port goes in first, so a connection can only come from moving on to the second
    // endpoint.
    endpoints.push({"127.0.0.1", deadPort});
    endpoints.push({"127.0.0.1", target.PortText()});
    Connected result = ConnectAndWait(TCPConnector::Create(TCPConnector::DirectOnly), endpoints);
    ASSERT_TRUE(result.called);
    ASSERT_GT(result.socket, 0);
    // The failed first endpoint must not reach the callback: one Connect gives one call, with the
    // peer and thread name of the endpoint that worked.
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.peer, "[127.0.0.1]:" + target.PortText() + ":" + LocalPort(result.socket));
    EXPECT_EQ(result.threadName, "c:[127.0.0.1]:" + target.PortText());
    EXPECT_EQ(Logged("Going to retry another ep..."), 1u);
    close(result.socket);
}

TEST_F(TCPConnectorTest, IPv6AddressTextResolvesAsIPv6AndNamesAsIPv4Only)
{
    Listener target6(true, 16, true);
    Connected result = ConnectAndWait(TCPConnector::DirectOnly, "::1", target6.PortText());
    ASSERT_TRUE(result.called);
    ASSERT_GT(result.socket, 0);
    EXPECT_EQ(result.peer, "[::1]:" + target6.PortText() + ":" + LocalPort(result.socket));
    close(result.socket);

    // "localhost" resolves to 127.0.0.1 only, where nothing listens on that port.
    Connected byName = ConnectAndWait(TCPConnector::DirectOnly, "localhost", target6.PortText());
    ASSERT_TRUE(byName.called);
    EXPECT_EQ(byName.socket, 0);
    // One refusal means one address was tried. Had the lookup also given ::1, the attempt could
    // have reached target6 and connected.
    EXPECT_EQ(Logged("using TCP: " + std::to_string(ECONNREFUSED)), 1u);
}

TEST_F(TCPConnectorTest, ConnectThatNeverCompletesTimesOut)
{
    // The limit comes from the global setting, or from Create when it names one.
    struct Case
    {
        const char* setting;
        // 0 leaves the choice to the setting. In the second case 300 is given against a setting of
        // 60000, and the upper bound of 20 s below would fail if the setting won.
        long given;
        long expected;
    };
    for (const Case& c : { Case{ "400", 0, 400 }, Case{ "60000", 300, 300 } }) {
        SCOPED_TRACE(c.given);
        GlobalSettingsFile::Instance().Set(Settings::Network::Key::connect_timeout_ms, c.setting);
        // A mark for each case, since both rounds log the same kind of message and each must find
        // exactly one.
        const size_t mark = LogCapture::Instance().Mark();
        test::HungPort silent;
        Net::TCPConnector::Endpoints endpoints;
        endpoints.push(std::make_pair("127.0.0.1", silent.PortText()));
        // Read before the connector exists, so elapsed can only be longer than the connector's own
        // wait and the lower bound holds without a tolerance.
        auto start = std::chrono::steady_clock::now();
        Connected result = ConnectAndWait(TCPConnector::Create(TCPConnector::DirectOnly, c.given), endpoints);
        auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(result.called);
        EXPECT_EQ(result.socket, 0);
        EXPECT_GE(elapsed, std::chrono::milliseconds(c.expected));
        EXPECT_LT(elapsed, std::chrono::seconds(20));
        EXPECT_EQ(LogCapture::Instance().Count("Timed out connecting to '[127.0.0.1]:" + silent.PortText() + "' using TCP", mark), 1u);
        EXPECT_EQ(LogCapture::Instance().Count("Failed to connect directly to '127.0.0.1:" + silent.PortText() + "': "
                                                   + std::to_string(ETIMEDOUT) + ".",
                                               mark),
                  1u);
    }
}

TEST_F(TCPConnectorTest, CancelEndsAConnectInProgressAtOnce)
{
    // The limit is set far above the 5 s wait below, so that a timeout cannot pass for a
    // successful cancel.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::connect_timeout_ms, "60000");
    test::HungPort silent;
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
    auto outcome = std::make_shared<Outcome>();
    ASSERT_TRUE(connector->Connect("127.0.0.1", silent.PortText(), Report(outcome)));
    // Without this wait, Cancel could come before the worker had begun, and the test would not
    // cover an attempt in progress.
    ASSERT_TRUE(LogCapture::Instance().WaitFor("Connecting directly to '127.0.0.1:" + silent.PortText() + "'", 10.0, m_mark));
    connector->Cancel();
    // Far below the limit of 60 s.
    ASSERT_TRUE(outcome->done.Wait(5000));
    connector->Terminate();
    EXPECT_EQ(outcome->socket.load(), 0);
    // The cancelled attempt ends like a failed one, with socket 0, and is told from a timeout or a
    // refusal by ECANCELED in the log.
    EXPECT_EQ(Logged("Failed to connect directly to '127.0.0.1:" + silent.PortText() + "': " + std::to_string(ECANCELED) + "."), 1u);

    // A connector that was cancelled tries nothing more.
    Listener open;
    // The lambda is called on the spot to build the queue. The port does accept connections, so
    // socket 0 here can only come from the earlier Cancel, and the callback still runs to report
    // it.
    Connected again = ConnectAndWait(connector, [&] {
        Net::TCPConnector::Endpoints endpoints;
        endpoints.push(std::make_pair("127.0.0.1", open.PortText()));
        return endpoints;
    }());
    ASSERT_TRUE(again.called);
    EXPECT_EQ(again.socket, 0);
    EXPECT_EQ(open.Accepted(), 0);
}

TEST_F(TCPConnectorTest, DescriptorZeroIsAValidSocket)
{
    // Not accepting: nothing else in the process opens a descriptor meanwhile.
    Listener target(false);
    // With stdin closed the next socket would get descriptor 0.
    int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    close(0);
    // A new descriptor takes the lowest free number, which is now 0. The callback uses 0 for
    // failure, so the connector has to hand over the socket under another number.
    Connected result = ConnectAndWait(TCPConnector::DirectOnly, "127.0.0.1", target.PortText());
    // F_GETFD gives -1 for a descriptor that is not open. It must be asked before stdin is put
    // back, or it would find the restored one.
    int zeroAfterwards = fcntl(0, F_GETFD);
    // Stdin is restored before the first check on the result: a failing ASSERT returns from the
    // test and would leave the process without it.
    dup2(savedStdin, 0);
    close(savedStdin);
    ASSERT_TRUE(result.called);
    // Above 2 keeps the socket clear of standard output and standard error as well.
    EXPECT_GT(result.socket, 2);
    EXPECT_EQ(zeroAfterwards, -1) << "descriptor 0 must be free again";
    // The options must still hold for the socket behind its final number.
    EXPECT_EQ(IntOption(result.socket, SOL_SOCKET, SO_KEEPALIVE), 1);
    close(result.socket);
}

TEST_F(TCPConnectorTest, ConnectorMayBeReleasedRightAfterConnect)
{
    Listener target;
    auto outcome = std::make_shared<Outcome>();
    {
        // The test's only reference goes away at the closing brace, possibly while the attempt is
        // still running. The attempt must nevertheless finish and report, and the worker must end
        // although nobody here calls Terminate.
        std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
        ASSERT_TRUE(connector->Connect("127.0.0.1", target.PortText(), Report(outcome)));
    }
    ASSERT_TRUE(outcome->done.Wait(10000));
    EXPECT_GT(outcome->socket.load(), 0);
    EXPECT_TRUE(LogCapture::Instance().WaitFor("Terminated.", 10, m_mark));
    EXPECT_TRUE(nettest::WaitForThreadEnd(outcome->worker));
    close(outcome->socket);
}

TEST_F(TCPConnectorTest, TerminateWaitsForTheCallbackInEveryCallerAtOnce)
{
    Listener target;
    corvanti::Core::Semaphore entered;
    corvanti::Core::Semaphore release;
    std::atomic<bool> finished{false};
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
    // Capturing locals by reference relies on what is being tested: Terminate returns only once
    // the callback is over. The callback first tells that it has been entered, then holds the
    // worker until release, for at most 10 s so that a failure cannot hang the run.
    ASSERT_TRUE(connector->Connect("127.0.0.1", target.PortText(), [&](int s, std::string) {
        entered.Signal();
        release.Wait(10000);
        if (s > 0)
            close(s);
        // Set at the very end, so a Terminate that returns while this is still false has returned
        // too early.
        finished = true;
    }));
    ASSERT_TRUE(entered.Wait(10000));

    // Two callers at once: each must find the callback over when it returns.
    std::atomic<int> calling{0};
    std::atomic<int> returned{0};
    std::atomic<int> returnedEarly{0};
    auto terminate = [&] {
        // Counted before the call, so a count of 2 says that both threads are at Terminate, not
        // that they are already waiting in it.
        ++calling;
        connector->Terminate();
        if (!finished.load())
            ++returnedEarly;
        ++returned;
    };
    std::thread first(terminate);
    std::thread second(terminate);
    // Neither may return while the callback runs: give one that would a moment to do so.
    ASSERT_TRUE(WaitUntil([&] { return calling.load() == 2; }, 10.0));
    // The result is dropped on purpose: running out the 0.3 s is the expected course. The verdict
    // comes from returnedEarly after both threads are joined.
    WaitUntil([&] { return returned.load() > 0; }, 0.3);
    release.Signal();
    first.join();
    second.join();
    EXPECT_EQ(returnedEarly.load(), 0) << "a Terminate returned while the callback ran";
    EXPECT_GE(Logged("Terminated."), 2u);
    // Calling it again once everything has ended must simply return.
    connector->Terminate();
}

TEST_F(TCPConnectorTest, TerminateInsideTheCallbackDoesNotWaitForItself)
{
    Listener target;
    corvanti::Core::Semaphore done;
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
    std::weak_ptr<TCPConnector> weak = connector;
    // The callback holds a weak reference, so that it does not itself keep alive the connector it
    // is given to.
    ASSERT_TRUE(connector->Connect("127.0.0.1", target.PortText(), [&done, weak](int s, std::string) {
        // This runs on the worker. Were Terminate to wait here for the running callback, it would
        // wait for itself, done would never be signalled and the wait below would fail after 10 s.
        if (std::shared_ptr<TCPConnector> self = weak.lock())
            self->Terminate();
        if (s > 0)
            close(s);
        done.Signal();
    }));
    EXPECT_TRUE(done.Wait(10000));
    connector->Terminate();
}

TEST_F(TCPConnectorTest, SecondConnectOnOneConnectorRunsBoth)
{
    Listener target;
    // Owned by the callback: the worker let go below may call it after the test has ended.
    struct Calls
    {
        std::atomic<int> count{0};
        std::mutex lock;
        std::vector<int> workers;
        corvanti::Core::Semaphore done;
    };
    auto calls = std::make_shared<Calls>();
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
    auto callback = [calls](int s, std::string) {
        if (s > 0)
            close(s);
        {
            // The two attempts may report from different threads at the same time, and a vector
            // cannot take concurrent push_back calls.
            std::lock_guard<std::mutex> guard(calls->lock);
            calls->workers.push_back(nettest::CurrentThreadId());
        }
        calls->count += 1;
        calls->done.Signal();
    };
    ASSERT_TRUE(connector->Connect("127.0.0.1", target.PortText(), callback));
    // Issued without waiting for the first result, so the first attempt may still be running. Both
    // must report.
    ASSERT_TRUE(connector->Connect("127.0.0.1", target.PortText(), callback));
    // One wait for each expected signal: the first alone would show only that one of the two
    // callbacks ran.
    EXPECT_TRUE(calls->done.Wait(10000));
    EXPECT_TRUE(calls->done.Wait(10000));
    connector->Terminate();
    EXPECT_EQ(calls->count.load(), 2);
    std::vector<int> workers;
    {
        std::lock_guard<std::mutex> guard(calls->lock);
        workers = calls->workers;
    }
    // The first worker was let go when the second came; it ends by itself.
    for (int worker : workers)
        EXPECT_TRUE(nettest::WaitForThreadEnd(worker));
}

TEST_F(TCPConnectorTest, ConnectsOneAfterTheOtherShareOneThreadUntilTerminate)
{
    Listener target;
    std::shared_ptr<TCPConnector> connector = TCPConnector::Create(TCPConnector::DirectOnly);
    std::vector<int> workers;
    for (int i = 0; i < 3; ++i) {
        std::atomic<int> worker{ 0 };
        corvanti::Core::Semaphore done;
        // References to variables of one loop round are enough, because the round does not go on
        // until done is signalled, and the callback writes worker before that.
        ASSERT_TRUE(connector->Connect("127.0.0.1", target.PortText(), [&](int s, std::string) {
            if (s > 0)
                close(s);
            worker = nettest::CurrentThreadId();
            done.Signal();
        }));
        ASSERT_TRUE(done.Wait(10000)) << "attempt " << i;
        workers.push_back(worker.load());
    }
    EXPECT_EQ(workers[1], workers[0]);
    EXPECT_EQ(workers[2], workers[0]);
    // The short wait is expected to run out: the idle thread stays for the next Connect. This also
    // shows that the equal ids above are one living thread and not a number used again.
    EXPECT_FALSE(nettest::WaitForThreadEnd(workers[0], 0.05)) << "the thread ended after its attempt";
    connector->Terminate();
    // No waiting time at all: the thread must already be gone when Terminate returns.
    EXPECT_TRUE(nettest::WaitForThreadEnd(workers[0], 0.0));
}

TEST_F(TCPConnectorTest, ProxySettingsTable)
{
    // Settings and auth are judged apart: broken proxy settings leave auth on, and broken auth
    // leaves the proxy on. The type "none" switches the proxy off even when enabled is true, while
    // a missing type does not.
    struct Case { const char* settings; const char* auth; bool proxy; bool authEnabled; };
    const Case cases[] = {
        {R"({"enabled": true, "type": "socks5"})", "", true, false},
        {R"({"enabled": "true", "type": "http"})", "", true, false},
        {R"({"enabled": "TRUE", "type": "http"})", "", false, false},
        {R"({"enabled": "yes", "type": "http"})", "", false, false},
        {R"({"enabled": 1, "type": "socks4"})", "", true, false},
        {R"({"enabled": 0, "type": "socks4"})", "", false, false},
        {R"({"enabled": true, "type": "none"})", "", false, false},
        {R"({"enabled": true})", "", true, false},
        {R"({"type": "socks5"})", "", false, false},
        {"not json at all", R"({"enabled": true})", false, true},
        {R"([1, 2, 3])", "", false, false},
        {"", R"({"enabled": "true", "user": "u"})", false, true},
        {R"({"enabled": true, "type": "socks5"})", R"({"enabled": false})", true, false},
        {R"({"enabled": true, "type": "socks5"})", "{broken", true, false},
        {"", "", false, false},
    };
    for (const Case& c : cases) {
        GlobalSettingsFile::Instance().Set(Settings::Network::Key::proxy_settings, c.settings);
        GlobalSettingsFile::Instance().Set(Settings::Network::Key::proxy_auth, c.auth);
        // Taken after the settings are written, so the check for silence covers only building the
        // connector and asking it.
        size_t mark = LogCapture::Instance().Mark();
        auto connector = std::make_shared<Net::TCPConnectorImpl>(TCPConnector::ProxyWhenEnabled);
        EXPECT_EQ(connector->IsProxyEnabled(), c.proxy) << c.settings;
        EXPECT_EQ(connector->IsAuthEnabled(), c.authEnabled) << c.auth;
        // Settings that do not parse are not worth a log line.
        EXPECT_TRUE(LogCapture::Instance().Since(mark).empty()) << c.settings;
    }
}

// Which attempts each mode makes, with the proxy on or off and the target reachable or not.
TEST_F(TCPConnectorTest, ModeAndProxyTable)
{
    struct Case
    {
        // An int, so that the table can hold 7, a value beside the three named modes. It is
        // expected to act like ProxyWhenEnabled.
        int mode;
        bool proxyOn;
        bool targetUp;
        int directAttempts; // connections that reached the target directly
        int proxyAttempts;
        bool connected;
        bool directFirst;   // with both attempts: the direct one was logged first
    };
    const Case cases[] = {
        {TCPConnector::ProxyWhenEnabled, true, true, 0, 1, true, false},
        {TCPConnector::ProxyWhenEnabled, false, true, 1, 0, true, false},
        {TCPConnector::ProxyWhenEnabled, false, false, 0, 0, false, false},
        {TCPConnector::DirectThenProxy, true, true, 1, 0, true, false},
        {TCPConnector::DirectThenProxy, true, false, 0, 1, true, true},
        {TCPConnector::DirectThenProxy, false, false, 0, 0, false, false},
        {TCPConnector::DirectOnly, true, true, 1, 0, true, false},
        {TCPConnector::DirectOnly, true, false, 0, 0, false, false},
        {7, true, true, 0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.proxyOn ? " proxy on" : " proxy off")
                     + (c.targetUp ? " target up" : " target down"));
        SimProcess proxy;
        // The proxy runs even in cases where it is switched off, so that a count of 0 shows it was
        // left alone and not merely out of reach.
        ASSERT_TRUE(StartGrantingSOCKS5(proxy, 1));
        Json::Value settings = nettest::ProxyObject("socks5", proxy.Port());
        settings["enabled"] = c.proxyOn;
        nettest::SetProxy(settings);

        // Null when the target is to be down; the port then comes from refusing, and the count of
        // direct connections is 0 by definition.
        std::unique_ptr<Listener> target(c.targetUp ? new Listener() : nullptr);
        nettest::RefusingPort refusing;
        std::string port = target ? target->PortText() : refusing.PortText();
        m_mark = LogCapture::Instance().Mark();
        Connected result = ConnectAndWait(static_cast<TCPConnector::Proxy>(c.mode), "127.0.0.1", port);
        ASSERT_TRUE(result.called);
        EXPECT_EQ(result.socket > 0, c.connected);
        if (result.socket > 0)
            close(result.socket);
        // The client may see its connection before the listener has counted it, so wait before
        // comparing the number.
        if (target && c.directAttempts > 0)
            target->WaitAccepted(c.directAttempts);
        EXPECT_EQ(target ? target->Accepted() : 0, c.directAttempts);
        EXPECT_EQ(ProxyConnections(proxy), c.proxyAttempts);
        // This checks the log, not arrivals. DirectThenProxy and DirectOnly try directly whatever
        // the proxy setting; the other modes do so only with the proxy off. With DirectThenProxy,
        // the proxy on and the target down, directAttempts is 0 but the line must be there.
        EXPECT_EQ(Logged("Connecting directly to") > 0, c.mode != TCPConnector::ProxyWhenEnabled && c.mode != 7
                                                            ? true
                                                            : !c.proxyOn);
        EXPECT_EQ(Logged("Connecting to socks5 Proxy '127.0.0.1:" + std::to_string(proxy.Port()) + "'...") > 0,
                  c.proxyAttempts > 0);
        if (c.directFirst) {
            // Needed beside the comparison below: a missing entry gives -1, which would also count
            // as coming first.
            EXPECT_GE(LoggedAt("Connecting directly to"), 0);
            EXPECT_LT(LoggedAt("Connecting directly to"), LoggedAt("Connecting to socks5 Proxy"));
        }
    }
}
