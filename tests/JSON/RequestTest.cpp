/*
 * Exercises requests, replies and responses of a message connection against the simulator over a
 * real link. A test opens the connection, scripts how the simulator answers a command, sends
 * requests whose callbacks write lines into Outcomes, and waits for those lines. Messages that no
 * waiting request takes arrive in the fixture's requests mailbox instead. Callbacks run apart from
 * the test thread, so a test waits first and then calls Drain or Sync before it checks that
 * nothing more has happened.
 */
#include "SimConnection.h"

#include <string>
#include <vector>

using corvanti::JSON::Connection;
using corvanti::testing::Mailbox;
using corvanti::testing::SimConnectionTest;

namespace {

// Records every callback of the requests as "kind:tag:err" lines.
class Outcomes
{
public:
    // The callbacks made here capture this, so Outcomes must outlive the connection that holds
    // them. As a member of the fixture it does: TearDown ends the connection and the loop before
    // members are destroyed.
    Connection::OnAck Ack(const std::string& name)
    {
        return [this, name](const Json::Value& message) { m_box.Push("ack:" + name + ":" + message["err"].asString()); };
    }
    Connection::OnResult Result(const std::string& name)
    {
        return [this, name](const Json::Value& message) {
            m_box.Push("result:" + name + ":" + message["err"].asString());
        };
    }
    Connection::OnFailure Failure(const std::string& name)
    {
        // The line holds the error text handed to the callback and drops the body; a test that
        // needs the body brings its own callback.
        return [this, name](const std::string& err, const Json::Value&) { m_box.Push("failure:" + name + ":" + err); };
    }

    // The whole line must match, so a result with another word, or a failure in place of a result,
    // lets the wait run out and return false.
    bool WaitFor(const std::string& line, double seconds = 5.0) const
    {
        return m_box.WaitFor([&](const std::string& item) { return item == line; }, seconds);
    }
    std::vector<std::string> Items() const { return m_box.Items(); }
    size_t Size() const { return m_box.Size(); }

private:
    Mailbox<std::string> m_box;
};

// Builds the script for one command: how the simulator treats it and which "err" its reply
// carries. More members, such as "delay", can be added to the returned value.
Json::Value Behaviour(const std::string& mode, const std::string& err = "OK")
{
    Json::Value behaviour;
    behaviour["mode"] = mode;
    behaviour["err"] = err;
    return behaviour;
}

} // namespace

class RequestTest : public SimConnectionTest
{
protected:
    // Sends a marker and waits until the simulator has it: everything sent before is there too.
    void Sync()
    {
        // Static, so the number goes on rising across tests in one process and each marker has a
        // tag of its own.
        static int count = 0;
        const std::string tag = "sync-" + std::to_string(++count);
        // A failed ASSERT leaves only this function, so callers wrap Sync in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(connection->Send(Message("sync", tag)));
        Json::Value query;
        query["tag"] = tag;
        ASSERT_TRUE(sim.WaitFor(query).isObject());
    }

    Outcomes outcomes;
};

TEST_F(RequestTest, TagsComeFromThePrefixAndTheCounter)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    connection->Request(Message("first"), outcomes.Result("first"), outcomes.Failure("first"));
    connection->Request(Message("second"), outcomes.Result("second"), outcomes.Failure("second"));
    connection->Request(Message("mine", "my-tag"), outcomes.Result("mine"), outcomes.Failure("mine"));
    // Open gives the prefix "test-" and the counter starts at 0 for the new connection. A message
    // that brings its own tag keeps it.
    EXPECT_EQ(sim.WaitForRequest("first")["message"]["tag"].asString(), "test-0");
    EXPECT_EQ(sim.WaitForRequest("second")["message"]["tag"].asString(), "test-1");
    EXPECT_EQ(sim.WaitForRequest("mine")["message"]["tag"].asString(), "my-tag");
    EXPECT_TRUE(outcomes.WaitFor("result:first:OK"));
    EXPECT_TRUE(outcomes.WaitFor("result:second:OK"));
    EXPECT_TRUE(outcomes.WaitFor("result:mine:OK"));
    // A stray delivery could still be queued on the loop; draining it first gives the zero below a
    // meaning.
    Drain();
    // Replies taken by their requests never reach OnRequest.
    EXPECT_EQ(requests.Size(), 0u);
}

TEST_F(RequestTest, ResultWordsDecideBetweenResultAndFailure)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    struct Case
    {
        const char* err;
        const char* outcome;
    };
    // Success is the whole word OK in any case: "Ok" passes, "OKAY" does not. An empty word is
    // still an "err" and is passed on as it is, so the seventh case expects the line
    // "failure:word_7:".
    const Case cases[] = {
        { "OK", "result" }, { "ok", "result" }, { "Ok", "result" },
        { "ERROR", "failure" }, { "NODE_EXISTS", "failure" }, { "OKAY", "failure" }, { "", "failure" },
    };
    int n = 0;
    for (const Case& c : cases) {
        // A command name per case keeps the scripts and the recorded lines of the cases apart.
        const std::string cmd = "word_" + std::to_string(++n);
        ASSERT_TRUE(sim.Script(cmd, Behaviour("answer", c.err)));
        connection->Request(Message(cmd), outcomes.Result(cmd), outcomes.Failure(cmd));
        EXPECT_TRUE(outcomes.WaitFor(std::string(c.outcome) + ":" + cmd + ":" + c.err)) << c.err;
    }
    Drain();
    // Seven cases must give seven lines: no request may report both a result and a failure, or
    // report twice.
    EXPECT_EQ(outcomes.Size(), sizeof cases / sizeof cases[0]);
}

TEST_F(RequestTest, AckThenResult)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Script("slow_op", Behaviour("ack")));
    connection->Request(Message("slow_op"), outcomes.Ack("slow_op"), outcomes.Result("slow_op"),
                        outcomes.Failure("slow_op"));
    ASSERT_TRUE(outcomes.WaitFor("result:slow_op:OK"));
    Drain();
    // The comparison covers order and number: the ACK comes first, does not end the request, and
    // is reported once.
    const std::vector<std::string> expected = { "ack:slow_op:ACK", "result:slow_op:OK" };
    EXPECT_EQ(outcomes.Items(), expected);
}

TEST_F(RequestTest, AckWithoutOnAckIsNoFailure)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Script("slow_op", Behaviour("ack")));
    const size_t mark = log.Mark();
    connection->Request(Message("slow_op"), outcomes.Result("slow_op"), outcomes.Failure("slow_op"));
    ASSERT_TRUE(outcomes.WaitFor("result:slow_op:OK"));
    Drain();
    const std::vector<std::string> expected = { "result:slow_op:OK" };
    EXPECT_EQ(outcomes.Items(), expected);
    // The request is known although it has no OnAck, so the ACK must neither be logged as
    // unmatched nor be handed over as a message of the peer.
    EXPECT_FALSE(log.Contains("Failed to ACK packet", mark));
    EXPECT_EQ(requests.Size(), 0u);
}

TEST_F(RequestTest, AckForAnUnknownTagIsARequestOfThePeer)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const size_t mark = log.Mark();
    // No request was made under this tag, so the ACK finds nothing to belong to. It is logged and
    // then delivered like any other message.
    Json::Value ack = Message("stray", "nobody");
    ack["err"] = "ACK";
    ASSERT_TRUE(sim.Send(ack));
    ASSERT_TRUE(WaitForRequest("stray"));
    EXPECT_EQ(RequestOf("stray").tag, "nobody");
    EXPECT_TRUE(log.Contains("Failed to ACK packet: 'nobody'", mark));
}

TEST_F(RequestTest, ReplyWithoutErrFailsTheRequest)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Script("no_err", Behaviour("no_err")));
    connection->Request(Message("no_err", "ne-1"), outcomes.Result("no_err"), outcomes.Failure("no_err"));
    EXPECT_TRUE(outcomes.WaitFor("failure:no_err:reply without err"));
    // The message itself is no reply and goes on to the owner.
    ASSERT_TRUE(WaitForRequest("no_err"));
    EXPECT_EQ(RequestOf("no_err").tag, "ne-1");
    // The request is gone: shutting down fails nothing more.
    connection->Terminate();
    // A request still stored would have added a "transport is dead" line during Terminate, making
    // two.
    EXPECT_EQ(outcomes.Size(), 1u);
}

TEST_F(RequestTest, RequestWithoutOnResultIsNotStored)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Without OnResult there is nothing to wait for, so the answer matches no request and comes in
    // through the requests mailbox. The failure callback given here stays unused.
    connection->Request(Message("fire_and_forget", "ff-1"), Connection::OnResult(), outcomes.Failure("ff"));
    ASSERT_TRUE(WaitForRequest("fire_and_forget"));
    const auto reply = RequestOf("fire_and_forget");
    EXPECT_EQ(reply.tag, "ff-1");
    EXPECT_EQ(reply.message["err"].asString(), "OK");
    EXPECT_EQ(outcomes.Size(), 0u);
}

TEST_F(RequestTest, ReplyUnderAnotherTagLeavesTheRequestWaiting)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Script("mistagged", Behaviour("wrong_tag")));
    connection->Request(Message("mistagged", "mt-1"), outcomes.Result("mt"), outcomes.Failure("mt"));
    ASSERT_TRUE(WaitForRequest("mistagged"));
    // The tag alone links a reply to its request; the matching "cmd" does not help.
    EXPECT_EQ(RequestOf("mistagged").tag, "mt-1-wrong");
    Drain();
    EXPECT_EQ(outcomes.Size(), 0u);
    connection->Terminate();
    // The request is still stored after the mistagged reply, so Terminate is what ends it.
    const std::vector<std::string> expected = { "failure:mt:transport is dead" };
    EXPECT_EQ(outcomes.Items(), expected);
}

TEST_F(RequestTest, DuplicateTagIsRefusedAndNotSent)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Script("hold", Behaviour("never")));
    const size_t mark = log.Mark();
    // The simulator never answers "hold", so the first request keeps its tag in use while the
    // second one arrives.
    connection->Request(Message("hold", "dup"), outcomes.Result("one"), outcomes.Failure("one"));
    connection->Request(Message("hold", "dup"), outcomes.Result("two"), outcomes.Failure("two"));
    EXPECT_TRUE(log.Contains("Request with tag 'dup' is already stored", mark));
    EXPECT_TRUE(outcomes.WaitFor("failure:two:request not stored"));
    // The marker is sent after both requests, so once the simulator has it, a second "hold" would
    // be on record too and the count of one below can be relied on.
    ASSERT_NO_FATAL_FAILURE(Sync());
    Json::Value query;
    query["cmd"] = "hold";
    EXPECT_EQ(sim.Records(query).size(), 1u);
}

TEST_F(RequestTest, TerminateFailsWaitingRequestsBeforeItReturns)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(sim.Script("hold", Behaviour("never")));
    // The lambdas refer to this local vector, so the requests must be finished before it goes out
    // of scope; Terminate sees to that.
    std::vector<std::string> failures;  // filled on this thread, during Terminate
    auto failure = [&failures](const std::string& name) {
        return [&failures, name](const std::string& err, const Json::Value& body) {
            // Anything but an empty object as the body shows up as "?" and breaks the comparison.
            failures.push_back(name + ":" + err + ":" + (body.isObject() && body.empty() ? "{}" : "?"));
        };
    };
    // Sent as b, then a, but expected as a, then b: waiting requests are failed in the order of
    // their tags, not in the order of sending.
    connection->Request(Message("hold", "b"), outcomes.Result("b"), failure("b"));
    connection->Request(Message("hold", "a"), outcomes.Result("a"), failure("a"));
    ASSERT_NO_FATAL_FAILURE(Sync());
    connection->Terminate();
    const std::vector<std::string> expected = { "a:transport is dead:{}", "b:transport is dead:{}" };
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(outcomes.Size(), 0u);
}

TEST_F(RequestTest, RequestOnADeadConnectionFails)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    connection->Terminate();
    const size_t mark = log.Mark();
    // The request is still answered, through its failure callback, so a caller need not check the
    // connection first.
    connection->Request(Message("late"), outcomes.Result("late"), outcomes.Failure("late"));
    EXPECT_TRUE(log.Contains("No more requests: transport is offline.", mark));
    EXPECT_TRUE(outcomes.WaitFor("failure:late:transport is dead"));
}

TEST_F(RequestTest, ServiceCommandsAreDeliveredAndAnswered)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The simulator's own commands, each with its sample body, and one this system does not know.
    const char* commands[] = { "node_info", "service_status", "request_login", "required_software_upgrade",
                               "notify_list_devs", "banner", "connection_status", "chat_msg", "chat_status",
                               "future_command" };
    for (const char* cmd : commands) {
        SCOPED_TRACE(cmd);
        Json::Value sent;
        const std::string tag = sim.SendCommand(cmd, Json::Value(), &sent);
        ASSERT_FALSE(tag.empty());
        ASSERT_TRUE(WaitForRequest(cmd));
        const auto received = RequestOf(cmd);
        EXPECT_EQ(received.tag, tag);
        // Comparing the text of both messages shows that the body arrives unchanged, with members
        // this side has no use for.
        EXPECT_EQ(Text(received.message), Text(sent));
        // The empty body leaves only the three members that Response adds itself, which the size
        // check below counts.
        connection->Response(received.cmd, received.tag, "OK", corvanti::JSON::Object());
        const Json::Value answer = sim.WaitForAnswer(tag);
        ASSERT_TRUE(answer.isObject());
        EXPECT_TRUE(answer["good"].asBool()) << Text(answer);
        EXPECT_EQ(answer["message"].size(), 3u);  // exactly "cmd", "tag" and "err"
    }
}

TEST_F(RequestTest, ResponseKeepsTheBodyAndSetsTheThreeMembers)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::string tag = sim.SendCommand("node_info");
    ASSERT_TRUE(WaitForRequest("node_info"));
    corvanti::JSON::Object body;
    body["extra"] = 5;
    // Response sets its own members over those of the body: the answer must carry "OK", not this
    // word, while "extra" passes through.
    body["err"] = "overwritten";
    const size_t mark = log.Mark();
    connection->Response("node_info", tag, "OK", body);
    const Json::Value answer = sim.WaitForAnswer(tag);
    ASSERT_TRUE(answer.isObject());
    EXPECT_TRUE(answer["good"].asBool());
    EXPECT_EQ(answer["message"]["extra"].asInt(), 5);
    EXPECT_TRUE(log.Contains("Responding Daemon {" + tag + "} with 'OK'", mark));
}

TEST_F(RequestTest, LateAnswerStillCompletesItsRequest)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    Json::Value behaviour = Behaviour("answer");
    behaviour["delay"] = 0.3;
    ASSERT_TRUE(sim.Script("late", behaviour));
    connection->Request(Message("late"), outcomes.Result("late"), outcomes.Failure("late"));
    // Other traffic passes while it waits.
    ASSERT_TRUE(connection->Send(Message("meanwhile", "mw-1")));
    // This message went out with Send and no request is stored for it, so its answer is delivered
    // here, ahead of the delayed one.
    ASSERT_TRUE(WaitForRequest("meanwhile"));
    EXPECT_TRUE(outcomes.WaitFor("result:late:OK"));
}
