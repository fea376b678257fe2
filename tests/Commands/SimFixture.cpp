/*
 * Sets up the live link that command tests run over and gives them short ways to the simulator's
 * records. What the simulator sends passes through the connection's callback to the manager as
 * text; what the manager sends is looked up in the records by command or tag. The link comes last
 * in SetUp because it needs both the running simulator and the manager.
 */
#include "SimFixture.h"

#include "JSON/Connection.h"
#include "JSON/ValueText.h"
#include "LoopbackTLS.h"
#include "SSL/SSL.h"

#include <boost/weak_ptr.hpp>

#include <cctype>

namespace corvanti { namespace testing {

void SimFixture::SetUp()
{
    SSL::Initialize();
    ASSERT_TRUE(sim.Start());
    manager = control::CCommandManager::Create(&owner);
    connection = Connect();
    ASSERT_TRUE(connection);
}

void SimFixture::TearDown()
{
    // Still empty when SetUp failed before the link was made, as gtest runs TearDown even then.
    if (connection)
        connection->Terminate();
    // The loop goes first, so that nothing queued on it still reaches the manager.
    owner.StopLoop();
    manager.reset();
    connection.reset();
    sim.Stop();
}

std::shared_ptr<JSON::Connection> SimFixture::Connect()
{
    // Read before linking, so that the wait below asks for one connection more than there were.
    // This also holds for a second link: with 1 accepted before, it waits for 2.
    const int before = static_cast<int>(sim.Call("status")["accepted"].asInt());
    IO::Transport::Ptr transport = ConnectAnonymousTLS(sim.Port());
    if (!transport)
    {
        ADD_FAILURE() << "no TLS link to the simulator";
        return nullptr;
    }
    std::shared_ptr<JSON::Connection> link = JSON::Connection::Create(transport, "Daemon", "daemon-test-");
    // The connection keeps the callback, so a shared pointer to itself in there would keep it from
    // being freed. With weak ones, a message that comes after the connection or the manager has
    // gone is dropped.
    std::weak_ptr<JSON::Connection> weakLink = link;
    boost::weak_ptr<control::CCommandManager> weakManager = manager;
    const bool launched = link->Launch(
        [weakLink, weakManager](const std::string&, const std::string&, const Json::Value& message) {
            std::shared_ptr<JSON::Connection> current = weakLink.lock();
            control::CCommandManager::Ptr target = weakManager.lock();
            if (current && target)
                target->Parse(current, JSON::AnyValueText(message));
        },
        [](const boost::system::error_code&) {}, owner.GetWorkLoop());
    if (!launched)
    {
        ADD_FAILURE() << "connection not launched";
        return nullptr;
    }
    if (!sim.WaitForConnections(before + 1))
    {
        ADD_FAILURE() << "the simulator saw no link";
        return nullptr;
    }
    return link;
}

Json::Value SimFixture::Received(const std::string& cmd, int since, double seconds)
{
    const Json::Value record = sim.WaitForRequest(cmd, seconds, since);
    // Null when no such request came in time, so callers test isObject before they read members.
    return record.isObject() ? record["message"] : Json::Value();
}

Json::Value SimFixture::AnswerTo(const std::string& tag, double seconds)
{
    const Json::Value record = sim.WaitForAnswer(tag, seconds);
    return record.isObject() ? record["message"] : Json::Value();
}

std::string SimFixture::SendServiceCommand(const std::string& cmd, const Json::Value& body, const std::string& tag)
{
    Json::Value request(Json::objectValue);
    request["cmd"] = cmd;
    if (!body.isNull())
        request["fields"] = body;
    if (!tag.empty())
        request["tag"] = tag;
    const Json::Value reply = sim.Call("send_command", request);
    EXPECT_TRUE(reply["ok"].asBool()) << "send_command " << cmd;
    return reply["tag"].isString() ? reply["tag"].asString() : std::string();
}

int SimFixture::CountRequests(const std::string& cmd, int since)
{
    Json::Value query(Json::objectValue);
    query["kind"] = "request";
    query["cmd"] = cmd;
    query["since"] = since;
    return static_cast<int>(sim.Records(query).size());
}

Json::Value WithoutTag(const Json::Value& message)
{
    Json::Value copy = message;
    // Other values go back as they are, since removeMember does not accept a text, number or
    // array.
    if (copy.isObject())
        copy.removeMember("tag");
    return copy;
}

bool IsTagOf(const std::string& tag, const std::string& nodeId)
{
    const std::string prefix =
        "gui-" + nodeId + "-" + std::to_string(static_cast<long long>(control::CCommandManager::GetLaunchTime())) + "-";
    // The prefix alone is no tag: at least one digit must follow it.
    if (tag.compare(0, prefix.size(), prefix) != 0 || tag.size() == prefix.size())
        return false;
    // The cast matters because isdigit is undefined for negative values, which a plain char may
    // hold.
    for (size_t i = prefix.size(); i < tag.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(tag[i])))
            return false;
    return true;
}

} }
