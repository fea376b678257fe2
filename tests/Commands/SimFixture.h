#pragma once

#include "Commands/CCommandManager.h"
#include "LocalServiceSim.h"
#include "TestOwner.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <memory>
#include <string>

namespace corvanti { namespace JSON { class Connection; } }

namespace corvanti { namespace testing {

// A command manager whose owner is a TestOwner, linked through a real message connection over
// TLS to the local-service simulator, wired as the controller wires it: every received message
// goes as compact text to the manager's Parse on the owner's loop.
class SimFixture : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // A new link to the simulator; empty (with a test failure) when it cannot be made.
    std::shared_ptr<JSON::Connection> Connect();

    // The message of the first request cmd that the simulator received since the record index.
    Json::Value Received(const std::string& cmd, int since = 0, double seconds = 5.0);
    // The answer that the simulator got back to its command sent under tag.
    Json::Value AnswerTo(const std::string& tag, double seconds = 5.0);
    // Sends one of the service's commands with the given body (its sample body when null) and
    // returns its tag.
    std::string SendServiceCommand(const std::string& cmd, const Json::Value& body = Json::Value(),
                                   const std::string& tag = std::string());
    // How many requests cmd the simulator has received since the record index.
    int CountRequests(const std::string& cmd, int since = 0);

    LocalServiceSim sim;
    TestOwner owner;
    control::CCommandManager::Ptr manager;
    std::shared_ptr<JSON::Connection> connection;
};

// The message without its "tag".
Json::Value WithoutTag(const Json::Value& message);

// Whether tag has the form "gui-" + node id + "-" + launch time + "-" + a decimal count.
bool IsTagOf(const std::string& tag, const std::string& nodeId);

} }
