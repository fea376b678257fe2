// Web-service requests of the controller against the web-service simulator: delivery on the
// work loop, results of real exchanges, "ResetAllComputers", and requests that outlive the
// library.

#include "Core/Tools.h"
#include "DllController.h"
#include "DllCore.h"
#include "GlobalSettingsFile.h"
#include "IO/Protocol.h"
#include "JsonFromText.h"
#include "LibraryHarness.h"
#include "LogCapture.h"
#include "Mailbox.h"
#include "Settings/Network.h"
#include "Web/WebForms.h"
#include "corvanti.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <string>

using namespace corvanti;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LibraryHarness;
using corvanti::testing::LogCapture;
using corvanti::testing::Mailbox;

namespace {

// A steady clock, so that setting the computer's time cannot distort the measured delay.
typedef std::chrono::steady_clock Clock;

// What the callback saw when a result was delivered. It is filled in on the delivering thread and
// reaches the test through the mailbox.
struct Delivery
{
    int id = 0;
    Json::Value result;
    std::string thread;
    Clock::time_point at;
};

// True once count web requests have been destroyed since mark.
bool WaitForRequestsGone(size_t count, size_t mark)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Each pass counts afresh from mark, so an entry logged between two passes is not lost.
        size_t gone = 0;
        for (const LogCapture::Entry& entry : LogCapture::Instance().Since(mark)) {
            if (entry.name.find("HTTPSImpl") != std::string::npos && entry.text.find("destroy.") != std::string::npos)
                ++gone;
        }
        if (gone >= count)
            return true;
        if (Clock::now() > deadline)
            return false;
        // Serves only as a pause that ends early at the next "destroy." entry. One that slips in
        // before the new mark costs at most this short wait, because the next pass counts it
        // anyway.
        LogCapture::Instance().WaitFor("destroy.", 0.2, LogCapture::Instance().Mark());
    }
}

class WebRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_harness.StartLocalService());
        ASSERT_TRUE(m_harness.StartWebService());
        m_harness.Init();
        // The test's own reference keeps the controller alive, so it has to be given up before the
        // library is shut down.
        m_controller = control::pController;
        ASSERT_TRUE(m_controller);
    }
    void TearDown() override
    {
        // Released before Deinit; otherwise this reference would keep the controller beyond the
        // shutdown.
        m_controller.reset();
        m_harness.Deinit();
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::https_header_timeout_ms);
    }

    // Sends a "/nodes/deleteall" form and hands the delivery to the mailbox.
    bool Send(int id, Mailbox<Delivery>& deliveries)
    {
        // The return value tells only whether the request was started; its outcome comes through
        // the callback. The callback holds the mailbox by reference, so the mailbox must live
        // until the delivery or until no delivery can come any more.
        return m_controller->PerformHTTPSRequest(
            IO::Protocol::HTTPS::url::delete_all_nodes, control::MakeDeleteAllNodesForm("user@example.com", "pw"), id,
            [&deliveries](int id, const Json::Value& result) {
                Delivery delivery;
                delivery.id = id;
                delivery.result = result;
                // Read inside the callback, the only place where the current thread is the
                // delivering one.
                delivery.thread = Core::Tools::GetThreadName();
                delivery.at = Clock::now();
                deliveries.Push(delivery);
            });
    }

    LibraryHarness m_harness;
    std::shared_ptr<control::CDllController> m_controller;
};

TEST_F(WebRequest, ResultReachesTheWorkLoopAfterADelay)
{
    Mailbox<Delivery> deliveries;
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(Send(77, deliveries));
    ASSERT_TRUE(deliveries.WaitForCount(1, 30));
    const Delivery delivery = deliveries.Items()[0];
    EXPECT_EQ(delivery.id, 77);
    EXPECT_EQ(delivery.thread, "wl:dll");
    // Even a quick answer is delivered no sooner than 100 ms after sending.
    EXPECT_GE(delivery.at - sent, std::chrono::milliseconds(100));
    EXPECT_EQ(delivery.result["error"].asString(), "OK");
    EXPECT_EQ(delivery.result["http_status_code"].asUInt(), 200u);
    EXPECT_EQ(m_harness.WebForms(1)[0]["@problems"].size(), 0u);
}

TEST_F(WebRequest, ResultsOfRealExchanges)
{
    Json::Value extra;
    extra["comp_name"] = "box";
    const struct
    {
        const char* name;
        const char* kind;
        Json::Value fields;
        // The body is passed on as "http_response" when it is not JSON or when the status code
        // reports a failure; from a usable answer the members are taken over instead.
        const char* expected;
    } rows[] = {
        {"node exists", "status", [&] {
             Json::Value f;
             f["status"] = "NODE_EXISTS";
             f["extra"] = extra;
             return f;
         }(),
         R"({"http_status_code":200,"error":"NODE_EXISTS","comp_name":"box"})"},
        {"answer without outcome", "json", [] {
             Json::Value f;
             f["body"] = Json::Value(Json::objectValue);
             return f;
         }(),
         R"({"http_status_code":200,"error":"ERROR"})"},
        {"html", "html", Json::Value(Json::objectValue),
         R"({"http_status_code":200,"error":"http_nojson_response","http_response":"<html><body><h1>Maintenance</h1></body></html>"})"},
        {"503", "http", [] {
             Json::Value f;
             // The status code outweighs the body: 503 stays "http_status_error" although the body
             // says OK.
             f["code"] = 503;
             f["body"] = "{\"status\":\"OK\"}";
             return f;
         }(),
         R"({"http_status_code":503,"error":"http_status_error","http_response":"{\"status\":\"OK\"}"})"},
    };
    int id = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_harness.Web().ScriptOne(row.kind, row.fields));
        // A new mailbox for each row, so index 0 is this row's delivery.
        Mailbox<Delivery> deliveries;
        ASSERT_TRUE(Send(++id, deliveries));
        ASSERT_TRUE(deliveries.WaitForCount(1, 30));
        // Compared as text because jsoncpp holds an unsigned 200 and a signed 200 to be different
        // values. The writer puts the members in key order, so the order in the expected text does
        // not matter.
        Json::FastWriter writer;
        EXPECT_EQ(writer.write(deliveries.Items()[0].result), writer.write(JsonFromText(row.expected)));
        EXPECT_EQ(deliveries.Items()[0].id, id);
    }
}

TEST_F(WebRequest, NoReplyIsAConnectionError)
{
    ASSERT_TRUE(m_harness.Web().ScriptOne("close"));
    Mailbox<Delivery> deliveries;
    ASSERT_TRUE(Send(5, deliveries));
    ASSERT_TRUE(deliveries.WaitForCount(1, 30));
    const Json::Value result = deliveries.Items()[0].result;
    EXPECT_EQ(result["error"].asString(), "http_connection_error");
    EXPECT_FALSE(result["http_error"].asString().empty());
    // No reply means no status code: the member is absent, not zero.
    EXPECT_FALSE(result.isMember("http_status_code"));
}

TEST_F(WebRequest, TimeOutIsAConnectionError)
{
    // The service stalls, so this limit of 500 ms is what ends the request.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::https_header_timeout_ms, "500");
    ASSERT_TRUE(m_harness.Web().ScriptOne("stall"));
    Mailbox<Delivery> deliveries;
    ASSERT_TRUE(Send(6, deliveries));
    ASSERT_TRUE(deliveries.WaitForCount(1, 30));
    const Json::Value result = deliveries.Items()[0].result;
    EXPECT_EQ(result["error"].asString(), "http_connection_error");
    EXPECT_EQ(result["http_error"].asString(), "@timeout");
    EXPECT_FALSE(result.isMember("http_status_code"));
}

TEST_F(WebRequest, ResetAllComputers)
{
    ASSERT_TRUE(m_harness.Web().Call([] {
        Json::Value command;
        command["cmd"] = "set";
        // With a node registered beforehand, the empty list at the end proves a real deletion.
        command["add_nodes"].append("hid-a");
        return command;
    }())["ok"].asBool());
    const int id = CV_ResetAllComputersAsync("user@example.com", "S3cret-Reset", -1);
    ASSERT_GT(id, 0);
    const Json::Value event = m_harness.WaitCommandResult(id);
    ASSERT_TRUE(event.isObject());
    EXPECT_EQ(event["status"].asString(), "finished");
    EXPECT_EQ(event["result"]["error"].asString(), "OK");
    EXPECT_EQ(event["result"]["http_status_code"].asUInt(), 200u);
    EXPECT_EQ(event["parameters"]["command"].asString(), "ResetAllComputers");
    EXPECT_EQ(event["parameters"]["email"].asString(), "user@example.com");
    // The event repeats the e-mail but must not repeat the password.
    EXPECT_FALSE(event["parameters"].isMember("password"));

    const Json::Value forms = m_harness.WebForms(1);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["@path"].asString(), "/nodes/deleteall");
    EXPECT_EQ(forms[0]["@problems"].size(), 0u);
    EXPECT_EQ(forms[0]["password"].asString(), "S3cret-Reset");
    // Asks the simulator itself what is left, rather than relying on the "OK" in the result.
    EXPECT_EQ(m_harness.Web().Call([] {
        Json::Value command;
        command["cmd"] = "nodes";
        return command;
    }())["nodes"].size(), 0u);
    for (const std::string& text : m_harness.EventTexts())
        EXPECT_EQ(text.find("S3cret-Reset"), std::string::npos) << text;
}

TEST_F(WebRequest, ResetAllComputersRefusesBadCredentials)
{
    // Spaces around the e-mail, a space within the password, and empty or null strings are all
    // refused by the call itself, which returns 0.
    const struct
    {
        const char* email;
        const char* password;
    } rows[] = {{" user@example.com", "pw"}, {"user@example.com ", "pw"}, {"user@example.com", "p w"},
                {"", "pw"}, {"user@example.com", ""}, {nullptr, "pw"}, {"user@example.com", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.email ? row.email : "(null)");
        EXPECT_EQ(CV_ResetAllComputersAsync(row.email, row.password, -1), 0);
    }
    // Nothing went out: the next request is the first the service sees.
    const int id = CV_ResetAllComputersAsync("user@example.com", "pw", -1);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(m_harness.WaitCommandResult(id).isObject());
    // Seven refused calls and one accepted call leave a single request.
    EXPECT_EQ(m_harness.Web().Requests().size(), 1u);
}

// A request that ends after the library is gone must find nothing to call; under the
// sanitizers a use of the freed controller fails the test.
TEST_F(WebRequest, RequestOutlivesTheLibrary)
{
    // Leaves time to shut the library down while both requests are held, yet lets them end by
    // themselves soon afterwards.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::https_header_timeout_ms, "1500");
    Json::Value stalls(Json::arrayValue);
    // append returns a reference to the stored element, so "kind" is set within the array.
    stalls.append(Json::Value(Json::objectValue))["kind"] = "stall";
    stalls.append(Json::Value(Json::objectValue))["kind"] = "stall";
    ASSERT_TRUE(m_harness.Web().Script(stalls));
    Mailbox<Delivery> deliveries;
    const size_t mark = LogCapture::Instance().Mark();
    // One request goes straight through the controller, the other through the C interface, so both
    // ways are covered.
    ASSERT_TRUE(Send(9, deliveries));
    const int id = CV_ResetAllComputersAsync("user@example.com", "pw", -1);
    ASSERT_GT(id, 0);
    // Both are under way, held by the service.
    ASSERT_EQ(m_harness.Web().WaitRequests(2, 30).size(), 2u);

    // A weak pointer observes the controller's lifetime without prolonging it. The test's own
    // reference goes next, so that only the library or a request could still hold the controller.
    std::weak_ptr<control::CDllController> weak = m_controller;
    m_controller.reset();
    m_harness.Deinit();
    // The requests under way do not keep the controller.
    EXPECT_TRUE(weak.expired());
    // Both requests end by their time limit now, with the library gone.
    EXPECT_TRUE(WaitForRequestsGone(2, mark));
    // The callback must not have run, and the time-out must not have been logged as a result of
    // command 9 either.
    EXPECT_EQ(deliveries.Size(), 0u);
    EXPECT_EQ(LogCapture::Instance().Count("cmd#9 '/nodes/deleteall' error: @timeout", mark), 0u);

    // The library starts afresh after it.
    m_harness.Init();
    // Both stalls are used up by now, so this request gets a normal answer from the same
    // simulators.
    const int again = CV_ResetAllComputersAsync("user@example.com", "pw", -1);
    ASSERT_GT(again, 0);
    EXPECT_EQ(m_harness.WaitCommandResult(again)["result"]["error"].asString(), "OK");
}

}
