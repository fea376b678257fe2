/*
 * Checks the tags that a command manager draws for its requests: a prefix with node id and launch
 * time, then a count. The count belongs to the process and goes on across managers, threads and
 * changes of the node id. Earlier tests may already have drawn tags, so most checks compare with a
 * first count taken on the spot.
 */
#include "Commands/CCommandManager.h"
#include "TestOwner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace corvanti { namespace testing {

namespace {

std::string Prefix(const std::string& nodeId)
{
    return "gui-" + nodeId + "-" + std::to_string(static_cast<long long>(control::CCommandManager::GetLaunchTime())) +
           "-";
}

long long CountOf(const std::string& tag, const std::string& nodeId)
{
    const std::string prefix = Prefix(nodeId);
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so do not
    // compile in a function that returns one.
    EXPECT_EQ(tag.compare(0, prefix.size(), prefix), 0) << tag;
    return std::stoll(tag.substr(prefix.size()));
}

} // namespace

TEST(CommandTags, FirstTagsOfAProcessCountFromZeroWithAnEmptyNodeId)
{
    // A fresh process, so that no earlier test has drawn a tag.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code, 0 when both tags matched. The operands of
    // && run from left to right, so the tag ending in 0 is drawn first.
    EXPECT_EXIT(
        {
            TestOwner owner;
            control::CCommandManager::Ptr manager = control::CCommandManager::Create(&owner);
            const bool ok = manager->NextTag() == Prefix("") + "0" && manager->NextTag() == Prefix("") + "1";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CommandTags, NodeIdEntersThePrefixAndTheCountGoesOn)
{
    TestOwner owner;
    control::CCommandManager::Ptr manager = control::CCommandManager::Create(&owner);

    EXPECT_EQ(manager->GetTagPrefix(), Prefix(""));
    const long long first = CountOf(manager->NextTag(), "");

    manager->RememberNodeId("abc");
    EXPECT_EQ(manager->GetTagPrefix(), Prefix("abc"));
    EXPECT_EQ(CountOf(manager->NextTag(), "abc"), first + 1);

    // A node_info without "nid" makes the tags carry an empty node id again.
    manager->RememberNodeId("");
    EXPECT_EQ(CountOf(manager->NextTag(), ""), first + 2);
}

TEST(CommandTags, CounterIsSharedByAllManagers)
{
    TestOwner owner;
    control::CCommandManager::Ptr one = control::CCommandManager::Create(&owner);
    control::CCommandManager::Ptr two = control::CCommandManager::Create(&owner);
    const long long first = CountOf(one->NextTag(), "");
    EXPECT_EQ(CountOf(two->NextTag(), ""), first + 1);
}

TEST(CommandTags, TagsDrawnOnManyThreadsAreUnique)
{
    TestOwner owner;
    control::CCommandManager::Ptr manager = control::CCommandManager::Create(&owner);
    const int threads = 8;
    const int each = 500;
    // One list for each thread, made before the threads start, so that they write to separate
    // elements and need no lock.
    std::vector<std::vector<std::string>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        // t is copied because the loop changes it while the threads run; the rest may be
        // referenced, as it outlives the joins.
        workers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
            {
                // At the 250th index each thread changes the shared manager's node id, so prefixes
                // change while others draw.
                if (i == each / 2)
                    manager->RememberNodeId("node-" + std::to_string(t));
                drawn[t].push_back(manager->NextTag());
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    std::set<long long> counts;
    for (const auto& tags : drawn)
    {
        for (const std::string& tag : tags)
        {
            // Searched from the end, as node ids such as "node-3" contain dashes too. Only the
            // counts are compared, because differing node ids would hide a count drawn twice; 8
            // threads with 500 tags must give 4000.
            const size_t dash = tag.rfind('-');
            ASSERT_NE(dash, std::string::npos) << tag;
            counts.insert(std::stoll(tag.substr(dash + 1)));
        }
    }
    EXPECT_EQ(counts.size(), static_cast<size_t>(threads * each));
}

} }
