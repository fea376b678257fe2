/*
 * Feeds raw text to a command manager's receive step and checks what its owner is told. The step
 * runs on the test's own thread, so the calls that the owner recorded can be read as soon as a
 * text has gone in. Each "talking" report carries a number that tells the outcomes apart: 1 for a
 * command, 2 for an answer and 0 for any traffic, which also follows the other two.
 */
#include "Commands/CCommandManager.h"
#include "DllModel.h"
#include "TestOwner.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <string>
#include <vector>

namespace corvanti { namespace testing {

namespace {

typedef std::vector<std::pair<int, bool>> Traffic;

// Keeps the reports in the order they came, so that comparing two lists checks order as well as
// number.
Traffic TrafficOf(const TestOwner& owner)
{
    Traffic traffic;
    for (const OwnerCall& call : owner.CallsOf("talking"))
        traffic.emplace_back(call.id, call.flag);
    return traffic;
}

class ParseTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Work still queued on the loop must not run against a manager that is gone, so the loop
        // stops first.
        owner.StopLoop();
        manager.reset();
    }

    // Runs the receive step here, on the test's thread, without a connection.
    void Receive(const std::string& text) { manager->ParseInThread(nullptr, text); }

    TestOwner owner;
    // Stays below owner: members are built in order of declaration, and this initializer passes
    // the owner's address.
    control::CCommandManager::Ptr manager = control::CCommandManager::Create(&owner);
};

} // namespace

TEST_F(ParseTest, EmptyFrameReportsAnyTrafficOnly)
{
    Receive("");
    // The length is explicit because a plain literal would end at the leading NUL: 1 for the NUL
    // and 16 for the JSON make 17. A text that starts with NUL counts as empty, so the banner
    // behind it is not handled.
    Receive(std::string("\0{\"cmd\":\"banner\"}", 17));
    EXPECT_EQ(TrafficOf(owner), (Traffic{{0, true}, {0, true}}));
    EXPECT_TRUE(owner.CallsOf("AddBanners").empty());
}

TEST_F(ParseTest, WhatIsNoMessageIsDroppedWithoutAReport)
{
    // Broken JSON and valid JSON that is no object end alike: unlike an empty text, they do not
    // even report any traffic.
    for (const char* text : {"{\"cmd\": ", "not json", "[1,2]", "\"text\"", "42", "true", "null"})
        Receive(text);
    EXPECT_EQ(owner.Count(), 0u);
}

TEST_F(ParseTest, CommandsAndAnswersReportTheirKindThenAnyTraffic)
{
    Receive("{\"cmd\":\"some_future_command\",\"tag\":\"svc-1\"}");
    Receive("{\"cmd\":\"probe\",\"tag\":\"nobody-waits\",\"err\":\"OK\"}");
    // "err" of any value makes an answer, even null.
    Receive("{\"cmd\":\"probe\",\"tag\":\"nobody-either\",\"err\":null}");
    EXPECT_EQ(TrafficOf(owner), (Traffic{{1, true}, {0, true}, {2, true}, {0, true}, {2, true}, {0, true}}));
}

TEST_F(ParseTest, CommentsAreAllowedInTheText)
{
    Receive("{\"cmd\":\"chat_msg\", /* a comment */ \"tag\":\"svc-2\",\"text\":\"hi\"}");
    ASSERT_EQ(owner.CallsOf("ChatNotifyMessage").size(), 1u);
    EXPECT_EQ(owner.CallsOf("ChatNotifyMessage")[0].value["text"], "hi");
}

// Members of the wrong type are handled as missing: no exception escapes onto the loop, the
// model stays usable, and every message still counts as a command.
TEST_F(ParseTest, WrongTypedMembersAreHandledAsMissing)
{
    const std::vector<std::string> messages = {
        R"({"cmd":"node_info","tag":"t1","nid":{"a":1},"name":[1],"nodes":"all","email":{},"server":[]})",
        R"({"cmd":"node_info","tag":"t2","nid":7,"nodes":{"x":1}})",
        R"({"cmd":"service_status","tag":"t3","status":"up"})",
        R"({"cmd":"service_status","tag":"t4","status":{"ssl":[true],"server":5,"usb":"ok"}})",
        R"({"cmd":"service_status","tag":"t5","status":{"ssl":{"crt_exists":"yes","crt_valid":{}},"server":{"connected":[1]}}})",
        R"({"cmd":"notify_list_devs","tag":"t6","nid":["x"],"devs":[1,2],"eip":"maybe","st":{}})",
        R"({"cmd":"notify_list_devs","tag":"t7","nid":"other","devs":{"d":"not an object","e":{"info":7,"conn":[],"invites":"x"}}})",
        R"({"cmd":"connection_status","tag":"t8","stats":3,"status":{},"auto_connect":"x","id_connection":[1]})",
        R"({"cmd":"banner","tag":"t9","x_banners":"none"})",
        R"({"cmd":"banner","tag":"t10","x_banners":{"banners":7,"partial":[]}})",
        R"({"cmd":"request_login","tag":"t11","name":{},"hid":[],"csr":5})",
        R"({"cmd":5,"tag":{"deep":[1]}})",
        R"({"cmd":["node_info"],"tag":null})",
        R"({"cmd":"chat_status","tag":"t12","status":[]})",
    };
    for (const std::string& message : messages)
    {
        EXPECT_NO_THROW(Receive(message)) << message;
    }
    // Two reports for each message, its kind and then any traffic: 14 messages give 28.
    EXPECT_EQ(owner.CallsOf("talking").size(), 2 * messages.size());
    EXPECT_EQ(owner.model->GetStatusAsJsonValue()["server"], "disconnected");
    // "nid" 7 reads as its text.
    EXPECT_EQ(owner.model->GetLocalNodeId(), "7");
}

} }
