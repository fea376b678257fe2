/*
 * Checks how a ModelObject announces its keys: how often a derived key follows a change, when a
 * watcher hears of it, and when an observation ends. Sample supplies a small dependency table,
 * changeValueForKey starts each announcement, and KeyCounter or RecordingWatcher records what
 * comes out. The last test follows real node changes to a Device, which announces them under a
 * "node." prefix together with its own derived keys.
 */
#include "ModelTestSupport.h"

#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"

#include <memory>
#include <vector>

namespace {

// "total" is derived from "a" and "b"; "label" from "total", so a change of "a" reaches both.
class Sample : public ModelObject
{
public:
    int a = 0;
    int b = 0;

protected:
    const KeyDependencies& keyDependencies() const override
    {
        static const KeyDependencies table = dependenciesFrom({
            {QStringLiteral("total"), {QStringLiteral("a"), QStringLiteral("b")}},
            {QStringLiteral("label"), {QStringLiteral("total"), QStringLiteral("a")}},
        });
        return table;
    }
};

} // namespace

TEST_F(ModelTest, GroupedChangeNotifiesOnceAndDerivedKeysFollowOncePerChange)
{
    Sample sample;
    KeyCounter counter(sample);
    // Both assignments run inside one change, so "a" is announced once. "label" depends on "a"
    // directly and again through "total", yet it also counts once.
    sample.changeValueForKey(QStringLiteral("a"), [&] {
        sample.a = 1;
        sample.a = 2;
    });
    EXPECT_EQ(counter.summary(), QStringLiteral("a=1 label=1 total=1"));
    sample.changeValueForKey(QStringLiteral("b"));
    EXPECT_EQ(counter.summary(), QStringLiteral("a=1 b=1 label=2 total=2"));
    EXPECT_EQ(sample.a, 2);
}

namespace {

// The objects it is told of, in order; what the key's observers counted when it was told.
struct RecordingWatcher : ModelObjectWatcher
{
    std::vector<ModelObject*> told;
    std::vector<int> countedBefore;
    const KeyCounter* counter = nullptr;
    void modelObjectChanged(ModelObject* object) override
    {
        told.push_back(object);
        // -1 means that no counter is attached; a 0 would mean that the watcher was told before
        // the observers.
        countedBefore.push_back(counter ? counter->count(QStringLiteral("a")) : -1);
    }
};

} // namespace

TEST_F(ModelTest, AWatcherIsToldOncePerAnnouncementAfterTheObservers)
{
    // Without any observer and with one: the derived keys make no more calls.
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed" : "not observed");
        Sample sample;
        RecordingWatcher watcher;
        std::unique_ptr<KeyCounter> counter = observed ? std::make_unique<KeyCounter>(sample) : nullptr;
        watcher.counter = counter.get();
        sample.setWatcher(&watcher);
        sample.changeValueForKey(QStringLiteral("a"));
        sample.changeValueForKey(QStringLiteral("b"));
        EXPECT_EQ(watcher.told, (std::vector<ModelObject*>{&sample, &sample}));
        // The second entry is still 1 because the change of "b" does not announce "a".
        EXPECT_EQ(watcher.countedBefore, (observed ? std::vector<int>{1, 1} : std::vector<int>{-1, -1}));
        sample.setWatcher(nullptr);
        sample.changeValueForKey(QStringLiteral("a"));
        EXPECT_EQ(watcher.told.size(), 2u);
    }
}

TEST_F(ModelTest, ObservationCallsAtOnceOnRequestAndEndsWithItsContext)
{
    Sample sample;
    int calls = 0;
    auto context = std::make_unique<QObject>();
    // Starting with Now makes the first call; the change of "a" makes the second through "total".
    // "other" is not in the table and adds none.
    sample.observe(QStringLiteral("total"), context.get(), [&] { ++calls; }, ModelObject::ObserveStart::Now);
    EXPECT_EQ(calls, 1);
    sample.changeValueForKey(QStringLiteral("a"));
    sample.changeValueForKey(QStringLiteral("other"));
    EXPECT_EQ(calls, 2);
    context.reset();
    sample.changeValueForKey(QStringLiteral("a"));
    EXPECT_EQ(calls, 2);
}


TEST_F(ModelTest, KeysOfTheComputerReachTheDeviceThroughItsPath)
{
    Model model;
    model.logIn();
    const NodePtr node = model.addNodeWithId(QStringLiteral("1"));
    auto device = std::make_shared<Device>(QStringLiteral("d"), node.get());
    KeyCounter counter(*device);

    node->updateOnlineFromServerLoggedIn(true);
    EXPECT_EQ(counter.summary(), QStringLiteral("action=1 buttonTitle=1 image=1 node.online=1"));

    counter.reset();
    model.setLocalNode(node);
    EXPECT_EQ(counter.summary(), QStringLiteral("action=1 buttonTitle=1 image=1 node.local=1 status=1"));
    EXPECT_EQ(device->action(), Device::Action::Lock);

    counter.reset();
    // No device key depends on the node's name, so nothing is announced.
    node->changeValueForKey(ModelKey::name);
    EXPECT_EQ(counter.summary(), QString());
}
