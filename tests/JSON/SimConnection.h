/*
 * Gives connection tests a running simulator, a one-thread work loop and, after Open, a connected
 * message connection. Messages and errors that the connection reports on the loop are pushed into
 * mailboxes, where the test thread waits for them. Call Open before using connection or transport;
 * both are null until then. TearDown takes things apart in the opposite order.
 */
#pragma once

#include "Core/WorkLoop.h"
#include "IO/Transport.h"
#include "JSON/Connection.h"
#include "JSON/ValueText.h"
#include "LocalServiceSim.h"
#include "LogCapture.h"
#include "LoopbackTLS.h"
#include "Mailbox.h"

#include <boost/system/error_code.hpp>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace corvanti { namespace testing {

struct Received
{
    std::string cmd;
    std::string tag;
    Json::Value message;
};

// A message connection over real TLS to the local-service simulator, its callbacks on a work
// loop of the test, and what they delivered.
class SimConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Instance();
        ASSERT_TRUE(sim.Start());
        loop = Core::WorkLoop::Create("wl:test");
        loop->Launch(1);
    }

    void TearDown() override
    {
        // The connection goes first, while the loop and the simulator still exist, because its
        // callbacks point into this fixture. It is null when a test never called Open.
        if (connection)
            connection->Terminate();
        connection.reset();
        loop->Terminate(true);
        sim.Stop();
    }

    // Call through ASSERT_NO_FATAL_FAILURE.
    void Open(const JSON::ConnectionLimits& limits = JSON::ConnectionLimits())
    {
        transport = ConnectAnonymousTLS(sim.Port());
        ASSERT_TRUE(transport);
        connection = JSON::Connection::Create(transport, "Daemon", "test-", limits);
        ASSERT_TRUE(connection->Launch(
            [this](const std::string& cmd, const std::string& tag, const Json::Value& message) {
                requests.Push(Received{ cmd, tag, message });
            },
            [this](const boost::system::error_code& error) { errors.Push(error); }, loop));
        // The client side can be ready before the simulator has counted the connection, so wait
        // for that too.
        ASSERT_TRUE(sim.WaitForConnections(1));
    }

    // Everything queued on the loop before this call has run when it returns.
    void Drain() { ASSERT_TRUE(loop->PerformSync([] {})); }

    // Holds the loop busy until the returned promise is fulfilled.
    std::shared_ptr<std::promise<void>> HoldLoop()
    {
        auto release = std::make_shared<std::promise<void>>();
        // A shared_future can be copied along with the lambda, which a plain future cannot.
        // Dropping the promise unfulfilled also ends the wait, so the loop is not held for ever.
        std::shared_future<void> released = release->get_future().share();
        loop->Perform([released] { released.wait(); });
        return release;
    }

    uint64_t BytesRead() const
    {
        uint64_t in = 0, out = 0;
        transport->GetStatistics(in, out);
        return in;
    }

    bool WaitForRequest(const std::string& cmd, double seconds = 5.0)
    {
        return requests.WaitFor([&](const Received& r) { return r.cmd == cmd; }, seconds);
    }

    // Returns a copy of the first match, or an empty Received when there is none, so call
    // WaitForRequest first.
    Received RequestOf(const std::string& cmd)
    {
        for (const Received& r : requests.Items())
            if (r.cmd == cmd)
                return r;
        return Received();
    }

    static std::string Text(const Json::Value& value) { return JSON::ValueToString(value); }

    static Json::Value Message(const std::string& cmd, const std::string& tag = std::string())
    {
        Json::Value message(Json::objectValue);
        message["cmd"] = cmd;
        // Without a "tag" member, Request makes one up from the prefix and the counter.
        if (!tag.empty())
            message["tag"] = tag;
        return message;
    }

    LocalServiceSim sim;
    IO::Transport::Ptr transport;
    LogCapture& log = LogCapture::Instance();
    boost::shared_ptr<Core::WorkLoop> loop;
    JSON::Connection::Ptr connection;
    Mailbox<Received> requests;
    Mailbox<boost::system::error_code> errors;
};

} }
