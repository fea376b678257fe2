#include "Commands/CCommandManager.h"
#include "Core/WorkLoop.h"
#include "SimFixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace corvanti { namespace testing {

namespace {

const char* const kList = "get_local_list_dev";

// The device-list rule with a calendar clock that the test sets and a short deferral.
class ListRateTest : public SimFixture
{
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        manager->SetClock([this] { return now.load(); });
        manager->SetListDeferral(boost::chrono::milliseconds(kDeferralMs));
    }

    // Asks for the list on the loop, as handlers and the controller do.
    void AskForList()
    {
        std::shared_ptr<JSON::Connection> link = connection;
        control::CCommandManager::Ptr target = manager;
        ASSERT_TRUE(owner.GetWorkLoop()->PerformSync([target, link] { target->SendCommand_GetLocalListDev(link); }));
    }

    // Waits until the simulator has received count device-list requests.
    bool WaitForLists(int count, double seconds = 5.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (CountRequests(kList) < count)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Lets the loop run past a deferral armed now.
    void PassDeferral()
    {
        std::atomic<bool> ran(false);
        owner.GetWorkLoop()->PerformAfter(boost::chrono::milliseconds(3 * kDeferralMs), [&ran] { ran = true; });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ran && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(ran.load());
        owner.Flush();
    }

    static constexpr int kDeferralMs = 150;
    std::atomic<time_t> now{1000000};
};

} // namespace

TEST_F(ListRateTest, ThreeRequestsInOneSecondSendOneAtOnceAndOneAfterTheLast)
{
    AskForList();
    ASSERT_TRUE(WaitForLists(1));
    AskForList();
    std::this_thread::sleep_for(std::chrono::milliseconds(kDeferralMs / 2));
    AskForList();
    const auto third = std::chrono::steady_clock::now();
    ++now;  // the deferred call then finds a new second

    ASSERT_TRUE(WaitForLists(2));
    // The second call's deferral was replaced by the third's.
    // The loop keeps due times in whole milliseconds: a timer may run up to 1 ms early.
    EXPECT_GE(std::chrono::steady_clock::now() - third, std::chrono::milliseconds(kDeferralMs - 1));
    PassDeferral();
    EXPECT_EQ(CountRequests(kList), 2);
}

TEST_F(ListRateTest, DeferredCallAppliesTheSameRuleAgain)
{
    AskForList();
    AskForList();
    // Still the same second when the deferred call runs: it defers itself once more.
    PassDeferral();
    EXPECT_EQ(CountRequests(kList), 1);
    ++now;
    ASSERT_TRUE(WaitForLists(2));
    PassDeferral();
    EXPECT_EQ(CountRequests(kList), 2);
}

TEST_F(ListRateTest, NewSecondSendsAtOnce)
{
    AskForList();
    ++now;
    AskForList();
    ++now;
    AskForList();
    ASSERT_TRUE(WaitForLists(3));
    PassDeferral();
    EXPECT_EQ(CountRequests(kList), 3);
}

TEST_F(ListRateTest, ClearAllWaitingCommandsDropsTheDeferredRequest)
{
    ASSERT_TRUE(sim.Script(kList, [] {
        Json::Value never(Json::objectValue);
        never["mode"] = "never";
        return never;
    }()));
    AskForList();
    ASSERT_TRUE(WaitForLists(1));
    AskForList();
    manager->ClearAllWaitingCommands();
    // The abandoned list request reported the service's answers as silent.
    const auto talking = owner.CallsOf("talking");
    ASSERT_EQ(talking.size(), 1u);
    EXPECT_EQ(talking[0].id, 2);
    EXPECT_FALSE(talking[0].flag);
    ++now;
    PassDeferral();
    EXPECT_EQ(CountRequests(kList), 1);
}

TEST_F(ListRateTest, EmptyTableClearOnlyCancelsTheDeferredRequest)
{
    AskForList();
    ASSERT_TRUE(WaitForLists(1));
    // Wait for the answer, so that the table is empty again.
    ASSERT_TRUE(owner.WaitFor([](const OwnerCall& call) { return call.what == "talking" && call.id == 2; }, 5.0));
    owner.Flush();
    ASSERT_EQ(manager->GetWaitingCount(), 0u);
    const size_t before = owner.Count();
    AskForList();
    manager->ClearAllWaitingCommands();
    EXPECT_EQ(owner.Count(), before);
    ++now;
    PassDeferral();
    EXPECT_EQ(CountRequests(kList), 1);
}

} }
