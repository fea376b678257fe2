/*
 * Follows requests through the manager's table of waiting requests: a send files the request under
 * its tag, and an answer, a time-out or a clearing takes it out again. How the simulator treats
 * "probe" is scripted before the send, so that the answer comes late, under another tag or not at
 * all. Answers and timers are handled on the owner's loop while the test's thread waits, so counts
 * are read after a wait or a flush.
 */
#include "Commands/CCommandManager.h"
#include "Core/WorkLoop.h"
#include "ProbeRequest.h"
#include "SimFixture.h"

#include <boost/make_shared.hpp>

#include <chrono>
#include <thread>

namespace corvanti { namespace testing {

namespace {

typedef SimFixture SendCommandTest;

// A delay of zero or less leaves the member out, so the simulator gets the mode alone.
Json::Value Behaviour(const std::string& mode, double delay = 0)
{
    Json::Value behaviour(Json::objectValue);
    behaviour["mode"] = mode;
    if (delay > 0)
        behaviour["delay"] = delay;
    return behaviour;
}

// Lets a time-out that would fire after the given milliseconds have its chance: a marker due
// later on the same loop has run.
void LetTimersRun(TestOwner& owner, int milliseconds)
{
    // Atomic, because the loop sets it while this thread polls it.
    std::atomic<bool> ran(false);
    owner.GetWorkLoop()->PerformAfter(boost::chrono::milliseconds(milliseconds), [&ran] { ran = true; });
    // Bounds the polling, so that a loop that has stopped running fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(ran.load());
    owner.Flush();
}

} // namespace

TEST_F(SendCommandTest, EmptyConnectionSendsAndFilesNothing)
{
    auto probe = boost::make_shared<ProbeRequest>(manager.get(), 10);
    // Without a connection the send fails before the request is filed or its timer armed. Had the
    // 1 ms timer been armed, it would fire within the 30 ms waited below.
    EXPECT_FALSE(manager->SendCommand(nullptr, probe, 1));
    EXPECT_EQ(manager->GetWaitingCount(), 0u);
    EXPECT_FALSE(probe->GetTimeout().IsArmed());
    EXPECT_FALSE(manager->SendCommand_DelInvite(nullptr, "inv-1", -1, 5));
    LetTimersRun(owner, 30);
    EXPECT_EQ(probe->Timeouts(), 0);
    EXPECT_EQ(CountRequests("probe") + CountRequests("invite_del"), 0);
}

TEST_F(SendCommandTest, AnsweredRequestReportsAnswerTrafficAndLeavesTheTable)
{
    auto probe = boost::make_shared<ProbeRequest>(manager.get(), 0);
    // A minute is far longer than the test runs, so a timer found unarmed later was cancelled by
    // the answer and did not simply run out.
    ASSERT_TRUE(manager->SendCommand(connection, probe, 60000));
    ASSERT_TRUE(probe->WaitUntil(1, 0, 5.0));
    // WaitUntil returns as soon as OnAnswer has counted, perhaps before the step that called it
    // has ended. The flush lets that step finish, so that both traffic reports are there to read.
    owner.Flush();
    EXPECT_EQ(probe->lastAnswer["err"], "OK");
    // No node id has been learnt on this link, so the tag has nothing between its first two
    // dashes.
    EXPECT_TRUE(IsTagOf(probe->lastAnswer["tag"].asString(), ""));
    EXPECT_EQ(manager->GetWaitingCount(), 0u);
    // Taking the answer cancelled the timer.
    EXPECT_FALSE(probe->GetTimeout().IsArmed());
    const auto talking = owner.CallsOf("talking");
    ASSERT_EQ(talking.size(), 2u);
    EXPECT_EQ(talking[0].id, 2);
    EXPECT_TRUE(talking[0].flag);
    EXPECT_EQ(talking[1].id, 0);
    EXPECT_TRUE(talking[1].flag);
}

// -1 takes the request's default, 0 arms nothing, 1 arms one millisecond.
TEST_F(SendCommandTest, TimeOutsMinusOneZeroAndOne)
{
    // With no answer to come, only a timer or a clearing can end these requests.
    ASSERT_TRUE(sim.Script("probe", Behaviour("never")));
    struct Case
    {
        int timeoutMs;
        int defaultMs;
        bool fires;
        int atLeastMs;
    };
    // An explicit 0 wins over a default of 80, while -1 with a default of 0 also arms nothing. The
    // default of 80000 would overrun the 10 seconds waited below, so the fourth case passes only
    // if the 1 is used.
    const Case cases[] = {
        {-1, 80, true, 80},
        {-1, 0, false, 0},
        {0, 80, false, 0},
        {1, 80000, true, 1},
        {40, 0, true, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("time-out " + std::to_string(c.timeoutMs) + ", default " + std::to_string(c.defaultMs));
        auto probe = boost::make_shared<ProbeRequest>(manager.get(), c.defaultMs);
        // Taken before the send, so the measured span includes the whole life of the timer and can
        // only be too long, never too short.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(manager->SendCommand(connection, probe, c.timeoutMs));
        EXPECT_EQ(probe->GetTimeout().IsArmed(), c.fires);
        if (c.fires)
        {
            ASSERT_TRUE(probe->WaitUntil(0, 1, 10.0));
            // The loop keeps due times in whole milliseconds: a timer may run up to 1 ms early.
            EXPECT_GE(probe->timedOutAt - start, std::chrono::milliseconds(c.atLeastMs - 1));
            EXPECT_EQ(manager->GetWaitingCount(), 0u);
        }
        else
        {
            // 150 ms outlasts the default of 80 ms, so a timer wrongly armed from it would show up
            // here.
            LetTimersRun(owner, 150);
            EXPECT_EQ(probe->Timeouts(), 0);
            EXPECT_EQ(manager->GetWaitingCount(), 1u);
            // Clearing ends a waiting request through OnTimeout, which takes the count from 0 to
            // 1, and empties the table for the next case.
            manager->ClearAllWaitingCommands();
            EXPECT_EQ(probe->Timeouts(), 1);
        }
        EXPECT_EQ(probe->Answers(), 0);
    }
}

// The request is filed before its frame goes out and its timer armed after: an answer may be
// handled first. The timer then belongs to a request that has left the table and does nothing.
TEST_F(SendCommandTest, AnswerBeforeTheTimerIsArmed)
{
    auto probe = boost::make_shared<ProbeRequest>(manager.get(), 30);
    // The hook is stored in the probe itself: capturing the shared pointer there would make a
    // cycle and keep the probe alive for good.
    ProbeRequest* raw = probe.get();
    probe->beforeTimer = [raw] { EXPECT_TRUE(raw->WaitUntil(1, 0, 10.0)) << "the answer never came"; };
    // -1 makes the manager ask for the default time-out, which runs the hook. The hook blocks
    // until the answer has been handled, and only then is the timer of 30 ms armed.
    ASSERT_TRUE(manager->SendCommand(connection, probe, -1));
    EXPECT_EQ(probe->Answers(), 1);
    EXPECT_EQ(manager->GetWaitingCount(), 0u);
    EXPECT_TRUE(probe->GetTimeout().IsArmed());
    LetTimersRun(owner, 100);
    EXPECT_EQ(probe->Timeouts(), 0);
    EXPECT_EQ(probe->Answers(), 1);
}

TEST_F(SendCommandTest, LateAnswerIsIgnoredButCountsAsAnswerTraffic)
{
    ASSERT_TRUE(sim.Script("probe", Behaviour("answer", 0.4)));
    auto probe = boost::make_shared<ProbeRequest>(manager.get(), 0);
    ASSERT_TRUE(manager->SendCommand(connection, probe, 20));
    ASSERT_TRUE(probe->WaitUntil(0, 1, 5.0));
    // Counted after the time-out, so that the wait looks for the late answer's report among newer
    // calls only.
    const size_t since = owner.Count();
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2 && call.flag; },
                              5.0, nullptr, since));
    owner.Flush();
    EXPECT_EQ(probe->Answers(), 0);
    EXPECT_EQ(probe->Timeouts(), 1);
}

TEST_F(SendCommandTest, ClearAllWaitingCommandsEndsEachRequestOnce)
{
    ASSERT_TRUE(sim.Script("probe", Behaviour("never")));
    std::vector<boost::shared_ptr<ProbeRequest>> probes;
    // Two requests without a timer, one with 200 ms and one with the default of 300 ms. The 400 ms
    // waited after the clearing outlast both timers.
    const int timeouts[] = {0, 0, 200, -1};
    for (int timeoutMs : timeouts)
    {
        probes.push_back(boost::make_shared<ProbeRequest>(manager.get(), 300));
        ASSERT_TRUE(manager->SendCommand(connection, probes.back(), timeoutMs));
    }
    EXPECT_EQ(manager->GetWaitingCount(), probes.size());
    manager->ClearAllWaitingCommands();
    EXPECT_EQ(manager->GetWaitingCount(), 0u);
    for (auto& probe : probes)
    {
        EXPECT_EQ(probe->Timeouts(), 1);
        EXPECT_FALSE(probe->GetTimeout().IsArmed());
    }
    // The cancelled timers never fire, and the table stays empty.
    LetTimersRun(owner, 400);
    for (auto& probe : probes)
        EXPECT_EQ(probe->Timeouts(), 1);
    // The table is empty by now, so a second clearing must not end a request again.
    manager->ClearAllWaitingCommands();
    for (auto& probe : probes)
        EXPECT_EQ(probe->Timeouts(), 1);
}

// A command of the service that carries the tag of a waiting request is handled and answered as
// a command; the request keeps waiting and takes its own answer later.
TEST_F(SendCommandTest, CommandReusingAWaitingTagIsHandledAndTheRequestKeepsWaiting)
{
    ASSERT_TRUE(sim.Script("probe", Behaviour("never")));
    auto probe = boost::make_shared<ProbeRequest>(manager.get(), 0);
    // No timer is armed, so whatever removes the request from the table must be an answer.
    ASSERT_TRUE(manager->SendCommand(connection, probe, 0));
    const Json::Value request = Received("probe");
    ASSERT_TRUE(request.isObject());
    const std::string tag = request["tag"].asString();

    Json::Value chat(Json::objectValue);
    chat["text"] = "same tag";
    // The command has no "err", so it is not taken for an answer although its tag matches a
    // waiting request.
    ASSERT_EQ(SendServiceCommand("chat_msg", chat, tag), tag);
    const Json::Value answer = AnswerTo(tag);
    Json::Value expected(Json::objectValue);
    expected["cmd"] = "chat_msg";
    expected["tag"] = tag;
    expected["err"] = "OK";
    EXPECT_EQ(answer, expected);
    ASSERT_TRUE(owner.WaitForCall("ChatNotifyMessage", 5.0));
    EXPECT_EQ(manager->GetWaitingCount(), 1u);
    EXPECT_EQ(probe->Answers(), 0);
    EXPECT_EQ(probe->Timeouts(), 0);

    // The same tag once more, now with "err": this makes the message an answer, and the request
    // leaves the table.
    Json::Value reply(Json::objectValue);
    reply["cmd"] = "probe";
    reply["tag"] = tag;
    reply["err"] = "OK";
    ASSERT_TRUE(sim.Send(reply));
    ASSERT_TRUE(probe->WaitUntil(1, 0, 5.0));
    EXPECT_EQ(manager->GetWaitingCount(), 0u);
}

TEST_F(SendCommandTest, AnswerUnderAnUnknownTagIsIgnoredButCounted)
{
    ASSERT_TRUE(sim.Script("probe", Behaviour("wrong_tag")));
    auto probe = boost::make_shared<ProbeRequest>(manager.get(), 0);
    ASSERT_TRUE(manager->SendCommand(connection, probe, 0));
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0));
    EXPECT_EQ(probe->Answers(), 0);
    // The answer was reported as kind 2, yet its tag matched no entry, so the request is still
    // filed.
    EXPECT_EQ(manager->GetWaitingCount(), 1u);
}

TEST_F(SendCommandTest, KeepAliveFromTheServiceCountsAsAnyTraffic)
{
    // The connection hands a message that it could not decode on as null, whose text is empty.
    ASSERT_TRUE(sim.SendFrame(LocalServiceSim::FormatCbor, std::string("\xff", 1)));
    ASSERT_TRUE(owner.WaitForCall("talking", 5.0));
    owner.Flush();
    const auto talking = owner.CallsOf("talking");
    // One report alone: an empty text is neither a command nor an answer, so no 1 or 2 comes
    // before the 0.
    ASSERT_EQ(talking.size(), 1u);
    EXPECT_EQ(talking[0].id, 0);
}

} }
