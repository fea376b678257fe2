#include "Commands/CCommandManager.h"
#include "Core/Semaphore.h"
#include "Core/Tools.h"
#include "Core/WorkLoop.h"
#include "Core/WorkLoopData.h"
#include "ProbeRequest.h"
#include "SimFixture.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace corvanti { namespace Core {
struct WorkLoopTestAccess
{
    static WorkLoop::Data& Of(WorkLoop& loop) { return *loop.m_data; }
};
} }

namespace corvanti { namespace testing {

namespace {

const char* const kList = "get_local_list_dev";

// The device-list rule with a calendar clock that the test sets, and the loop's timers on a
// clock that the test moves: no test here waits for time to pass.
class ListRateTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        manager->SetClock([this] { return now.load(); });
        manager->SetListDeferral(boost::chrono::milliseconds(kDeferralMs));
        Core::WorkLoop::Data& data = Core::WorkLoopTestAccess::Of(*owner.GetWorkLoop());
        loopTime->store(static_cast<uint64_t>(Core::Tools::MonotonicTime()));
        std::shared_ptr<std::atomic<uint64_t>> time = loopTime;
        data.Lock();
        data.clock = [time] { return time->load(); };
        data.Unlock();
    }

    // Asks for the list on the loop, as handlers and the controller do.
    void AskForList()
    {
        std::shared_ptr<JSON::Connection> link = connection;
        control::CCommandManager::Ptr target = manager;
        ASSERT_TRUE(owner.GetWorkLoop()->PerformSync([target, link] { target->SendCommand_GetLocalListDev(link); }));
    }

    // Moves the loop's clock on by ms and waits until the loop has run what became due.
    void Advance(int ms)
    {
        loopTime->fetch_add(static_cast<uint64_t>(ms));
        const boost::shared_ptr<Core::WorkLoop> loop = owner.GetWorkLoop();
        // Due "now", the mark comes after every operation due before it.
        auto ran = std::make_shared<Core::Semaphore>();
        ASSERT_NE(loop->PerformAfter(boost::chrono::milliseconds(0), [ran] { ran->Signal(); }), 0u);
        // The worker sleeps by the real clock: wake it to look again.
        ASSERT_TRUE(loop->Perform([] {}));
        ASSERT_TRUE(ran->Wait(10000));
    }

    // Waits until the simulator has received count device-list requests.
    bool WaitForLists(int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (CountRequests(kList) < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // How many device-list requests the simulator has received of all that were sent so far: a
    // probe sent after them is answered only once they have arrived.
    int ListsReceived()
    {
        auto probe = boost::make_shared<ProbeRequest>(manager.get(), 0);
        EXPECT_TRUE(manager->SendCommand(connection, probe, 60000));
        EXPECT_TRUE(probe->WaitUntil(1, 0, 10.0));
        return CountRequests(kList);
    }

    static constexpr int kDeferralMs = 150;
    std::atomic<time_t> now{1000000};
    std::shared_ptr<std::atomic<uint64_t>> loopTime = std::make_shared<std::atomic<uint64_t>>(0);
};

} // namespace

TEST_F(ListRateTest, ThreeRequestsInOneSecondSendOneAtOnceAndOneAfterTheLast)
{
    AskForList();
    AskForList();
    Advance(kDeferralMs / 2);
    AskForList();
    ++now;  // the deferred call then finds a new second
    // The second call's deferral was replaced by the third's: nothing is due until the third's.
    Advance(kDeferralMs - 1);
    EXPECT_EQ(ListsReceived(), 1);
    Advance(1);
    EXPECT_EQ(ListsReceived(), 2);
    Advance(3 * kDeferralMs);
    EXPECT_EQ(ListsReceived(), 2);
}

TEST_F(ListRateTest, DeferredCallAppliesTheSameRuleAgain)
{
    AskForList();
    AskForList();
    // Still the same second when the deferred call runs: it defers itself once more.
    Advance(kDeferralMs);
    EXPECT_EQ(ListsReceived(), 1);
    ++now;
    Advance(kDeferralMs);
    EXPECT_EQ(ListsReceived(), 2);
    Advance(3 * kDeferralMs);
    EXPECT_EQ(ListsReceived(), 2);
}

TEST_F(ListRateTest, NewSecondSendsAtOnce)
{
    AskForList();
    ++now;
    AskForList();
    ++now;
    AskForList();
    EXPECT_EQ(ListsReceived(), 3);
    Advance(3 * kDeferralMs);
    EXPECT_EQ(ListsReceived(), 3);
}

TEST_F(ListRateTest, ClearAllWaitingCommandsDropsTheDeferredRequest)
{
    ASSERT_TRUE(sim.Script(kList, [] {
        Json::Value never(Json::objectValue);
        never["mode"] = "never";
        return never;
    }()));
    AskForList();
    // (Not through a probe, whose answer would count as the service talking.)
    ASSERT_TRUE(WaitForLists(1));
    AskForList();
    manager->ClearAllWaitingCommands();
    // The abandoned list request reported the service's answers as silent.
    const auto talking = owner.CallsOf("talking");
    ASSERT_EQ(talking.size(), 1u);
    EXPECT_EQ(talking[0].id, 2);
    EXPECT_FALSE(talking[0].flag);
    ++now;
    Advance(3 * kDeferralMs);
    EXPECT_EQ(ListsReceived(), 1);
}

TEST_F(ListRateTest, EmptyTableClearOnlyCancelsTheDeferredRequest)
{
    AskForList();
    // Wait for the answer, so that the table is empty again.
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0));
    owner.Flush();
    ASSERT_EQ(manager->GetWaitingCount(), 0u);
    const size_t before = owner.Count();
    AskForList();
    manager->ClearAllWaitingCommands();
    EXPECT_EQ(owner.Count(), before);
    ++now;
    Advance(3 * kDeferralMs);
    EXPECT_EQ(ListsReceived(), 1);
}

} }
