// The HTTPS client against the web-service simulator (tests/sim/webservice.py) over real TLS
// with the tests' own certificate authority.

#include "Core/Semaphore.h"
#include "IO/Protocol.h"
#include "Net/HTTPS.h"
#include "SSL/SSL.h"
#include "Settings/Network.h"

#include "GlobalSettingsFile.h"
#include "HTTPSTestHelpers.h"
#include "JsonFromText.h"
#include "LogCapture.h"
#include "NetTestHelpers.h"
#include "SimProcess.h"
#include "WebServiceSim.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>

using namespace corvanti;
using corvanti::nettest::HTTPSResult;
using corvanti::nettest::PostAndWait;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LogCapture;
using corvanti::testing::SimProcess;
using corvanti::testing::WebServiceSim;

namespace {

namespace P = IO::Protocol::HTTPS;

// The limits that tests here shorten. They are cleared before and after each test, so that one
// test's short limit cannot make another time out.
const char* const kTimeLimits[] = {
    Settings::Network::Key::connect_timeout_ms,
    Settings::Network::Key::https_header_timeout_ms,
    Settings::Network::Key::https_body_timeout_ms,
};

// GoogleTest builds a new fixture object for each test, so each has its own simulator, with no
// nodes or scripted actions left from the test before.
class HTTPSClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The result is dropped on purpose: the call makes sure the capture exists before the
        // steps below can log anything.
        LogCapture::Instance();
        WebServiceSim::UseTestCA();
        nettest::ClearProxy();
        for (const char* key : kTimeLimits)
            GlobalSettingsFile::Instance().Remove(key);
        // A fatal failure in SetUp keeps the test body from running, so no test has to deal with a
        // simulator that did not start.
        ASSERT_TRUE(m_sim.Start());
        // Taken last, so that Logged leaves out the lines of earlier tests and of this set-up.
        m_mark = LogCapture::Instance().Mark();
    }
    // Runs also when a test leaves early through a failed ASSERT, for example between setting a
    // limit and removing it.
    void TearDown() override
    {
        for (const char* key : kTimeLimits)
            GlobalSettingsFile::Instance().Remove(key);
    }

    // Adds the checks that hold for good and bad replies alike: the request started, it ended, and
    // exactly one callback ran. Which callback it was is left to the caller. These are EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    HTTPSResult Post(const std::string& path, const Net::HTTPS::Params& params)
    {
        HTTPSResult result = PostAndWait(WebServiceSim::HostName(), m_sim.PortText(), path, params);
        EXPECT_TRUE(result.launched);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.calls, 1);
        return result;
    }
    HTTPSResult PostDeleteAll() { return Post(P::url::delete_all_nodes, nettest::DeleteAllForm()); }

    size_t Logged(const std::string& text) const { return LogCapture::Instance().Count(text, m_mark); }

    WebServiceSim m_sim;
    size_t m_mark = 0;
};

}

TEST_F(HTTPSClient, AddNodeGetsACertificateFromTheSimulator)
{
    HTTPSResult result = Post(P::url::add_node, nettest::AddNodeForm("hid-1"));
    // The response flag tells that a reply arrived, not that the service agreed; the outcome is in
    // the status and the body.
    ASSERT_TRUE(result.response) << result.error;
    EXPECT_EQ(result.status, 200u);
    Json::Value answer = JsonFromText(result.body);
    EXPECT_EQ(answer[P::json::status].asString(), P::astatus::OK) << result.body;
    EXPECT_EQ(answer[P::json::user_email].asString(), "user@example.com");
    EXPECT_TRUE(corvanti::SSL::ValidateIdentity(answer[P::json::certificate].asString(), false));

    // The simulator found nothing wrong with the request: method, path, headers, field order,
    // time stamp and signature.
    Json::Value requests = m_sim.Requests();
    // Exactly one request is required before the first is looked at, so the checks below cannot be
    // about some other request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["problems"].size(), 0u) << requests[0]["problems"].toStyledString();
    EXPECT_EQ(requests[0]["path"].asString(), "/nodes/add");
    EXPECT_EQ(requests[0]["trailer"].asString(), "\r\n");

    // The callback runs on the request's own thread.
    EXPECT_NE(result.thread, std::this_thread::get_id());
    // The thread name holds host and port, which ties the callback to this very connection.
    EXPECT_EQ(result.threadName, "https:[localhost]:" + m_sim.PortText());
    EXPECT_GE(Logged(": destroy."), 1u);

    // The same hardware id again is known now.
    HTTPSResult again = Post(P::url::add_node, nettest::AddNodeForm("hid-1"));
    ASSERT_TRUE(again.response) << again.error;
    // A refusal by the service is still an ordinary reply: the response callback runs and only the
    // JSON status differs.
    EXPECT_EQ(JsonFromText(again.body)[P::json::status].asString(), P::astatus::NODE_EXISTS);

    // Deleted, it can be added once more.
    Net::HTTPS::Params remove = {{P::param::ver, P::version}, {P::param::email, "user@example.com"},
                                 {P::param::password, "pa ss&word"}, {P::param::hid, "hid-1"},
                                 {P::param::timestamp, Net::HTTPS::GetTimestamp()}};
    // Signs the list as it stands, so it has to come after the last field, here the time stamp. A
    // field changed later would no longer fit the signature.
    Net::HTTPS::AddSignature(remove);
    HTTPSResult deleted = Post(P::url::delete_node, remove);
    ASSERT_TRUE(deleted.response) << deleted.error;
    EXPECT_EQ(JsonFromText(deleted.body)[P::json::status].asString(), P::astatus::OK);
    HTTPSResult third = Post(P::url::add_node, nettest::AddNodeForm("hid-1"));
    ASSERT_TRUE(third.response) << third.error;
    EXPECT_EQ(JsonFromText(third.body)[P::json::status].asString(), P::astatus::OK);
    for (const Json::Value& request : m_sim.Requests())
        EXPECT_EQ(request["problems"].size(), 0u) << request["path"].asString();
}

// The simulator's issued certificates and clock, as the login tests will use them.
TEST_F(HTTPSClient, SimulatorCertificateAndClockVariants)
{
    struct Case { const char* nodeCert; int skew; bool valid; };
    // Certificate and clock are varied one at a time. The last two rows show that a good
    // certificate stays valid when the server's clock is 3600 seconds ahead or 3601 behind.
    const Case cases[] = {{"good", 0, true}, {"expired", 0, false}, {"notyet", 0, false}, {"otherca", 0, false},
                          {"good", 3600, true}, {"good", -3601, true}};
    // Raised before each use, giving hid-101 to hid-106. A repeated id would be answered with
    // NODE_EXISTS, as the test above shows, instead of being added as new.
    int hid = 100;
    for (const Case& c : cases) {
        Json::Value command;
        command["cmd"] = "set";
        command["node_cert"] = c.nodeCert;
        command["skew"] = c.skew;
        // The settings must be in force before the request is posted, so a refused command ends
        // the test here.
        ASSERT_TRUE(m_sim.Call(command)["ok"].asBool());
        HTTPSResult result = Post(P::url::add_node, nettest::AddNodeForm("hid-" + std::to_string(++hid)));
        ASSERT_TRUE(result.response) << result.error;
        Json::Value answer = JsonFromText(result.body);
        EXPECT_EQ(corvanti::SSL::ValidateIdentity(answer[P::json::certificate].asString(), false), c.valid) << c.nodeCert;
        long serverTime = std::stol(answer[P::json::timestamp].asString());
        // The difference between the two clocks should be the skew itself: with -3601 the server's
        // stamp lies about 3601 below ours. The 5 seconds allow for the time between the server's
        // stamp and this reading.
        EXPECT_NEAR(static_cast<double>(serverTime - std::time(nullptr)), c.skew, 5.0) << c.skew;
    }
}

TEST_F(HTTPSClient, ABadSignatureIsAnsweredAndReported)
{
    Net::HTTPS::Params params = nettest::DeleteAllForm();
    // The signature is the last field of the form. Swapping its first character for a or b,
    // whichever it is not, guarantees a real change and keeps the length.
    params.back().second[0] = params.back().second[0] == 'a' ? 'b' : 'a';
    HTTPSResult result = Post(P::url::delete_all_nodes, params);
    ASSERT_TRUE(result.response) << result.error;
    // An HTTP error status comes through the response callback with its body, not through the
    // error callback.
    EXPECT_EQ(result.status, 400u);
    EXPECT_EQ(JsonFromText(result.body)["problems"][0].asString(), "token");
}

TEST_F(HTTPSClient, EveryStatusReachesOnResponse)
{
    struct Case { const char* action; unsigned int status; const char* body; };
    // The actions are raw string literals, so \r\n in them stays a JSON escape and becomes a real
    // line end only when the action is parsed. In the last row the lengths 99 and 2 are followed
    // by okEXTRA, and just the two bytes of ok are delivered.
    const Case cases[] = {
        {R"({"kind": "http", "code": 503, "body": "down for maintenance"})", 503, "down for maintenance"},
        {R"({"kind": "raw", "data": "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"})", 404,
         "not found"},
        {R"({"kind": "html"})", 200, "<html><body><h1>Maintenance</h1></body></html>"},
        {R"({"kind": "status", "status": "WRONG_PASSWORD"})", 200, R"({"status": "WRONG_PASSWORD"})"},
        // Nothing after the body is read, and a second Content-Length replaces the first.
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nContent-Length: 2\r\n\r\nokEXTRA"})", 200,
         "ok"},
    };
    for (const Case& c : cases) {
        Json::Value actions(Json::arrayValue);
        actions.append(JsonFromText(c.action));
        // One action is scripted for the one request that follows, so each row starts from an
        // empty script.
        ASSERT_TRUE(m_sim.Script(actions));
        HTTPSResult result = PostDeleteAll();
        ASSERT_TRUE(result.response) << c.action << ": " << result.error;
        EXPECT_EQ(result.status, c.status) << c.action;
        EXPECT_EQ(result.body, c.body) << c.action;
    }
}

TEST_F(HTTPSClient, BadRepliesGiveTheirErrors)
{
    struct Case { const char* action; const char* error; };
    // The rows follow the stages of a reply. A head without a usable length, or with one over
    // 16777216, is refused by its own message although a body follows in most of them. A
    // connection that ends before the header or the promised body is complete, such as 10 bytes
    // announced and 2 sent, gives the plain text error. Closing at accept fails earlier still, in
    // the TLS handshake.
    const Case cases[] = {
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n{}"})",
         "Returned response doesn't have Content-Length"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"})",
         "Returned response doesn't have Content-Length"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n{}"})",
         "Returned response doesn't have Content-Length"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: lots\r\n\r\n{}"})",
         "Returned response doesn't have Content-Length"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\n{}"})",
         "Returned response doesn't have Content-Length"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n{}"})",
         "Response is too large"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n{}"})",
         "Response is too large"},
        {R"({"kind": "raw", "data": "HTTP1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"})", "Bad HTTP version: HTTP1.1"},
        {R"({"kind": "raw", "data": "garbage without an end of header"})", "error"},
        {R"({"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}"})", "error"},
        {R"({"kind": "close"})", "error"},
        {R"({"kind": "short_body"})", "error"},
        {R"({"kind": "close_at_accept"})", "Failed to create SSL Transport"},
    };
    for (const Case& c : cases) {
        Json::Value actions(Json::arrayValue);
        actions.append(JsonFromText(c.action));
        ASSERT_TRUE(m_sim.Script(actions));
        HTTPSResult result = PostDeleteAll();
        // No part of a broken reply may reach the response callback, not even the bytes that did
        // arrive.
        EXPECT_FALSE(result.response) << c.action;
        EXPECT_EQ(result.error, c.error) << c.action;
    }
}

TEST_F(HTTPSClient, SilentServerTimesOut)
{
    struct Case { const char* kind; const char* key; const char* error; };
    // Each row stalls the server at one stage and shortens just the limit for that stage. A
    // stalled handshake falls under the connect limit and is reported as a failed transport, not
    // as a timeout.
    const Case cases[] = {
        {"stall", Settings::Network::Key::https_header_timeout_ms, "@timeout"},
        {"stall_body", Settings::Network::Key::https_body_timeout_ms, "@timeout"},
        {"stall_handshake", Settings::Network::Key::connect_timeout_ms, "Failed to create SSL Transport"},
    };
    for (const Case& c : cases) {
        // The other limits keep their defaults of 10 seconds or more, so an end after about half a
        // second can only come from this one.
        GlobalSettingsFile::Instance().Set(c.key, "500");
        ASSERT_TRUE(m_sim.ScriptOne(c.kind));
        // A mark for each row is needed because the log keeps growing: counted from the fixture's
        // mark, the second row would also find the first row's line.
        size_t mark = LogCapture::Instance().Mark();
        auto start = std::chrono::steady_clock::now();
        HTTPSResult result = PostDeleteAll();
        auto elapsed = std::chrono::steady_clock::now() - start;
        // Removed before the checks, so the next row starts with default limits again.
        GlobalSettingsFile::Instance().Remove(c.key);
        EXPECT_FALSE(result.response) << c.kind;
        EXPECT_EQ(result.error, c.error) << c.kind;
        // Only the lower bound is checked: the limit must not fire early, while a busy machine may
        // well take longer.
        EXPECT_GE(elapsed, std::chrono::milliseconds(500)) << c.kind;
        // The handshake row ends with another error text, so the log line with the ETIMEDOUT code
        // is asked for only in the other two.
        if (std::string(c.error) == "@timeout") {
            EXPECT_EQ(LogCapture::Instance().Count("Transport failure: " + std::to_string(ETIMEDOUT), mark), 1u);
        }
    }
}

TEST_F(HTTPSClient, RefusedConnection)
{
    nettest::RefusingPort refusing;
    const std::string port = refusing.PortText();
    // Calls the helper directly, because Post would go to the simulator's port. The checks that
    // Post makes are therefore repeated below.
    HTTPSResult result = PostAndWait("localhost", port, P::url::delete_all_nodes, nettest::DeleteAllForm());
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.error, "Failed to connect to: [localhost]:" + port);
}

TEST_F(HTTPSClient, ServerCertificatesThatMustFail)
{
    // Four ways for a certificate to be wrong: its issuer, its host name, and a validity period
    // that is over or has not begun. To the caller they all look alike.
    for (const char* variant : {"otherca", "wronghost", "expired", "notyet"}) {
        // A second simulator beside the fixture's own, which keeps its good certificate for the
        // last check. It lasts for one turn of the loop.
        WebServiceSim bad;
        ASSERT_TRUE(bad.Start(variant));
        HTTPSResult result =
            PostAndWait(WebServiceSim::HostName(), bad.PortText(), P::url::delete_all_nodes, nettest::DeleteAllForm());
        EXPECT_EQ(result.calls, 1) << variant;
        EXPECT_EQ(result.error, "Failed to create SSL Transport") << variant;
        // The client must give up during the handshake, before any of the form has been sent to a
        // server it could not verify.
        EXPECT_EQ(bad.Requests().size(), 0u) << variant;
    }
    // The same server is fine under the name its certificate carries, also as an address.
    HTTPSResult byAddress =
        PostAndWait("127.0.0.1", m_sim.PortText(), P::url::delete_all_nodes, nettest::DeleteAllForm());
    EXPECT_TRUE(byAddress.response) << byAddress.error;
}

TEST_F(HTTPSClient, LaunchOnlyOnce)
{
    // Atomic because the request's thread writes it and the test's thread reads it.
    std::atomic<int> worker{0};
    boost::shared_ptr<Net::HTTPS> request =
        Net::HTTPS::POST(WebServiceSim::HostName(), m_sim.PortText(), P::url::delete_all_nodes, nettest::DeleteAllForm());
    corvanti::Core::Semaphore done;
    // Both callbacks hold references to locals of this test, so the test must not return before
    // the request's thread is done with them. Either outcome signals, since only the launching is
    // tested here.
    ASSERT_TRUE(request->Launch(
        [&](unsigned int, const std::string&) {
            // Stored before the signal, so the id is set once the wait below has returned.
            worker = nettest::CurrentThreadId();
            done.Signal();
        },
        [&](const std::string&) {
            worker = nettest::CurrentThreadId();
            done.Signal();
        }));
    // The second call must be refused while the first pair of callbacks stays in place. The
    // callbacks given here do nothing, so had they taken over before the reply came, the wait
    // below would run out.
    EXPECT_FALSE(request->Launch([](unsigned int, const std::string&) {}, [](const std::string&) {}));
    EXPECT_TRUE(done.Wait(30000));
    request->Terminate();
    // Drops the test's own reference after Terminate, so that this pointer does not keep the
    // request alive while its thread is waited for.
    request.reset();
    EXPECT_TRUE(nettest::WaitForThreadEnd(worker));
}

TEST_F(HTTPSClient, WebServiceSettingsHaveDefaults)
{
    // A value left in the settings file would hide the built-in default.
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::web_host);
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::web_port);
    EXPECT_EQ(Settings::Network::WebHost(), Settings::Network::Default::web_host);
    EXPECT_EQ(Settings::Network::WebPort(), "8063");
    EXPECT_EQ(std::string(Settings::Network::Default::web_signing_key).size(), 8u);
    // Writes the simulator's host and port into the settings, as the two checks after it show. The
    // request below then takes its target from the settings alone.
    m_sim.UseAsWebService();
    EXPECT_EQ(Settings::Network::WebHost(), "localhost");
    EXPECT_EQ(Settings::Network::WebPort(), m_sim.PortText());
    HTTPSResult result = PostAndWait(Settings::Network::WebHost(), Settings::Network::WebPort(),
                                     P::url::delete_all_nodes, nettest::DeleteAllForm());
    EXPECT_TRUE(result.response) << result.error;
    // TearDown clears only the time limits, so these two keys have to be removed here or later
    // tests would see a simulator that is gone.
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::web_host);
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::web_port);
}

TEST_F(HTTPSClient, TimeLimitSettingsFallBackOnBadValues)
{
    struct Case { const char* text; long expected; };
    // Whole numbers from 1 to 3600000 are taken. Anything else gives the default of 60000 and is
    // not cut to the nearest bound: 3600001 becomes 60000, not 3600000. 12ms is refused as a whole
    // rather than read as 12.
    const Case cases[] = {{"250", 250}, {"0", 60000}, {"-5", 60000}, {"12ms", 60000}, {"", 60000},
                          {"3600000", 3600000}, {"3600001", 60000}, {"99999999999999999999", 60000}};
    for (const Case& c : cases) {
        GlobalSettingsFile::Instance().Set(Settings::Network::Key::https_header_timeout_ms, c.text);
        EXPECT_EQ(Settings::Network::HTTPSHeaderTimeoutMs(), c.expected) << c.text;
    }
    // The same 250 as a JSON number instead of text is refused, so the type of the stored value
    // matters too.
    GlobalSettingsFile::Instance().SetValue(Settings::Network::Key::https_header_timeout_ms, Json::Value(250));
    EXPECT_EQ(Settings::Network::HTTPSHeaderTimeoutMs(), 60000);
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::https_header_timeout_ms);
    // SetUp removed the connect and body keys, so these are the defaults; each limit has its own.
    EXPECT_EQ(Settings::Network::ConnectTimeoutMs(), 30000);
    EXPECT_EQ(Settings::Network::ProxyTimeoutMs(), 30000);
    EXPECT_EQ(Settings::Network::HTTPSBodyTimeoutMs(), 10000);
    // The local service's link: a few seconds each, read by the same rule.
    EXPECT_EQ(Settings::Network::LocalSendTimeoutMs(), 5000);
    EXPECT_EQ(Settings::Network::LocalHandshakeTimeoutMs(), 5000);
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::local_send_timeout_ms, "250");
    // A bad value falls back to the default of its own key, here 5000, and not to the 60000 of the
    // header limit.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::local_handshake_timeout_ms, "0");
    EXPECT_EQ(Settings::Network::LocalSendTimeoutMs(), 250);
    EXPECT_EQ(Settings::Network::LocalHandshakeTimeoutMs(), 5000);
    // These two keys are not among those TearDown clears, so the test removes them itself.
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::local_send_timeout_ms);
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::local_handshake_timeout_ms);
}
