// Work posted to the main thread from other threads runs there, in each poster's order, while
// the main thread keeps posting to itself: both write Qt's one list of posted events.

#include "BridgeTestSupport.h"
#include "platform/MainThreadPost.h"

#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(MainThreadPost, WorkersAndTheMainThreadPostAtOnce)
{
    constexpr int kPosts = 3000;
    QThread* const mainThread = QThread::currentThread();
    std::array<std::vector<int>, 2> ran;
    std::atomic<int> offTheMainThread{0};
    std::atomic<int> ready{0};

    auto worker = [&](size_t index) {
        ++ready;
        while (ready.load() < 3)
            std::this_thread::yield();
        for (int i = 0; i < kPosts; ++i) {
            postToMainThread([&, index, i] {
                if (QThread::currentThread() != mainThread)
                    ++offTheMainThread;
                ran[index].push_back(i);
            });
        }
    };
    std::thread first(worker, 0);
    std::thread second(worker, 1);

    QObject context;
    int ownRan = 0;
    ++ready;
    while (ready.load() < 3)
        std::this_thread::yield();
    for (int i = 0; i < kPosts; ++i)
        QMetaObject::invokeMethod(&context, [&ownRan] { ++ownRan; }, Qt::QueuedConnection);
    first.join();
    second.join();

    ASSERT_TRUE(waitUntil([&] { return ran[0].size() == kPosts && ran[1].size() == kPosts && ownRan == kPosts; }));
    EXPECT_EQ(offTheMainThread.load(), 0);
    for (const std::vector<int>& order : ran) {
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(order[size_t(i)], i);
    }
}

} // namespace
