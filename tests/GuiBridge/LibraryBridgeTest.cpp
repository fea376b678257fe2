// The bridge over the real control library, linked to the local-service simulator over TLS.

#include "BridgeTestSupport.h"
#include "JSON/CborEncoder.h"
#include "JsonFromText.h"
#include "LibraryHarness.h"
#include "LocalServiceSim.h"
#include "LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <QJsonArray>

#include <memory>
#include <string>
#include <vector>

using corvanti::testing::LibraryHarness;
using corvanti::testing::LocalServiceSim;
using corvanti::testing::LogCapture;

namespace {

// The real library, but every connect asks for a short time-out in place of the default.
int ConnectWithShortTimeout(ID_VAR computer, ID_VAR device, ID_VAR parameters, int)
{
    // The unnamed last parameter is the time-out the bridge passes. It is dropped, but has to stay
    // in the signature, which must match the CorvantiApi entry this function replaces.
    return CV_ConnectDeviceAsync(computer, device, parameters, 200);
}

// One CBOR frame as the service writes it; texts go out as the bytes they hold, UTF-8 or not.
std::string CborFrame(const Json::Value& message)
{
    std::vector<uint8_t> payload;
    cbor::encode(message, payload);
    // The length counts the format byte too. A payload of 299 bytes gives 300, which goes out low
    // byte first as 2C 01 00 00, followed by the format byte and the payload.
    const uint32_t length = uint32_t(payload.size() + 1);
    std::string frame;
    for (int shift = 0; shift < 32; shift += 8)
        frame += char((length >> shift) & 0xFF);
    frame += char(LocalServiceSim::FormatCbor);
    return frame + std::string(payload.begin(), payload.end());
}

// SetUp starts just the simulator; each test calls start() itself, so it can first change the
// table of C functions. Members are destroyed in reverse order, so dll goes while the delegate and
// the context that observers use still exist.
class LibraryBridge : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(harness.StartLocalService()); }

    // InitCorvantiLib as instance() does it, then the start; waits for the first status.
    void start(const CorvantiApi& api = corvantiLibraryApi())
    {
        InitCorvantiLib();
        dll = std::make_unique<CorvantiDll>(api);
        dll->startWithDelegate(&delegate);
        ASSERT_TRUE(waitUntil([&] { return delegate.count("service:") >= 1; }));
    }

    LibraryHarness harness;  // outlives the bridge, which stops the library
    RecordingDelegate delegate;
    QObject context;
    std::unique_ptr<CorvantiDll> dll;
};

}

TEST_F(LibraryBridge, EventsReachTheMainThreadInTheServiceOrder)
{
    start();
    EXPECT_TRUE(dll->started());
    // start() has waited for this first status, so it is at the front. QJsonObject keeps its keys
    // sorted, hence their alphabetical order in the expected text.
    EXPECT_EQ(delegate.calls.front(), R"(service:{"pipe":"connected","serial_driver":"OK","server":"disconnected","usb_driver":"OK"})");

    // JSON events are never merged: each command gives one, in the order sent.
    std::vector<QString> sent;
    // Distinct ids, cid-1 to cid-8, make a lost, merged or swapped event show up in the
    // comparison.
    for (int i = 1; i <= 8; ++i) {
        const std::string id = "cid-" + std::to_string(i);
        ASSERT_FALSE(harness.Local()
                         .SendCommand("connection_status",
                                      JsonFromText(R"({"id_connection": ")" + id +
                                               R"(", "id_comp": "node-remote", "id_device": "dev-1", "status": "connecting"})"))
                         .empty());
        sent.push_back(QString::fromStdString("connection:" + id));
    }
    ASSERT_TRUE(waitUntil([&] { return delegate.count("connection:") == sent.size(); }));
    // The wait looked at the count alone. The order is checked here, with calls of other kinds
    // left out because statuses may stand between the connections.
    std::vector<QString> received;
    for (const QString& call : delegate.calls)
        if (call.startsWith("connection:"))
            received.push_back(call);
    EXPECT_EQ(received, sent);
    EXPECT_FALSE(delegate.offMainThread);
}

TEST_F(LibraryBridge, ConnectCompletesWithItsResult)
{
    start();
    // The answer is scripted before the connect is made, so that the request cannot arrive first.
    // The cid in the reply comes back to the application as id_connection.
    ASSERT_TRUE(harness.Local().Script("connect_remote_dev", JsonFromText(R"({"fields": {"cid": "cid-9"}})")));
    OperationRecord record;
    record.observe(dll->connectDevice("dev-1", "node-remote", QJsonObject{{"compress", "bestsize"}}), &context);
    // A success is two events, the value and then "completed"; waiting for one would read the
    // record too early.
    ASSERT_TRUE(waitUntil([&] { return record.events.size() == 2; }, 30000));
    EXPECT_EQ(record.events.back(), "completed");
    const QJsonObject result = record.value.toObject();
    EXPECT_EQ(result["error"].toString(), "OK");
    EXPECT_EQ(result["id_connection"].toString(), "cid-9");
    EXPECT_EQ(CorvantiDllTestAccess::waitingOperations(*dll), 0);
}

TEST_F(LibraryBridge, TimeoutStatusFailsTheOperation)
{
    // This is a copy of the table with one entry replaced, so the remaining calls still go to the
    // real library. It has to be changed before start() hands it to the bridge.
    CorvantiApi shortTimeout = corvantiLibraryApi();
    shortTimeout.CV_ConnectDeviceAsync = &ConnectWithShortTimeout;
    start(shortTimeout);
    // With no answer from the service, the time-out is what ends the operation.
    ASSERT_TRUE(harness.Local().Script("connect_remote_dev", JsonFromText(R"({"mode": "never"})")));
    OperationRecord record;
    record.observe(dll->connectDevice("dev-1", "node-remote"), &context);
    ASSERT_TRUE(waitUntil([&] { return !record.events.empty(); }, 30000));
    // A failure is a single event with no "completed" after it: the command's status as the
    // domain, -1 as the code and the result object, here empty.
    EXPECT_EQ(record.events, (std::vector<std::string>{"error:timeout,-1,{}"}));
}

TEST_F(LibraryBridge, PipeLossEndsWaitingOperationsAtOnce)
{
    start();
    // As the application's router does: a server state other than connected or login
    // required fails every waiting operation. The requests of the lost link have ended
    // before: through their own failure, which the link's loss gives at once.
    delegate.onService = [](CorvantiDll* dll, const QJsonObject& status) {
        // A status without a server member reads as an empty string here and cancels too. The
        // handler is set after start(), so the first status, whose server is disconnected, does
        // not pass through it.
        const QString server = status["server"].toString();
        if (server != "connected" && server != "login_required")
            dll->cancelAsyncSignals();
    };
    ASSERT_TRUE(harness.Local().Script("connect_remote_dev", JsonFromText(R"({"mode": "never"})")));
    ASSERT_TRUE(harness.Local().Script("invite_accept", JsonFromText(R"({"mode": "never"})")));
    OperationRecord connect, accept;
    connect.observe(dll->connectDevice("dev-1", "node-remote"), &context);
    accept.observe(dll->acceptInvite("inv-1"), &context);
    // Both commands have to be under way before the link is cut: the count shows that the bridge
    // has filed them, the two requests below that the service has received them.
    ASSERT_TRUE(waitUntil([&] { return CorvantiDllTestAccess::waitingOperations(*dll) == 2; }));
    ASSERT_TRUE(harness.Local().WaitForRequest("connect_remote_dev", 10).isObject());
    ASSERT_TRUE(harness.Local().WaitForRequest("invite_accept", 10).isObject());
    QCoreApplication::processEvents();
    // Nothing has ended yet, so the failures seen later come from the loss of the link.
    EXPECT_TRUE(connect.events.empty());

    // Counted before the cut, so that the last wait asks for a new status and is not met by an old
    // one.
    const size_t statuses = delegate.count("service:");
    // Listening ends before the link is closed, so that a new connection does not bring the pipe
    // back before the last status is checked.
    ASSERT_TRUE(harness.Local().Call("listen", JsonFromText(R"({"on": false})"))["ok"].asBool());
    ASSERT_TRUE(harness.Local().Close("abrupt"));
    ASSERT_TRUE(waitUntil([&] { return !connect.events.empty() && !accept.events.empty(); }, 10000));
    // The domain shows who ended the operations. Their own failed requests give "timeout" with {},
    // whereas cancelAsyncSignals gives "offline" with an undefined value.
    EXPECT_EQ(connect.events, (std::vector<std::string>{"error:timeout,-1,{}"}));
    EXPECT_EQ(accept.events, connect.events);
    ASSERT_TRUE(waitUntil([&] { return delegate.count("service:") > statuses; }, 10000));
    EXPECT_NE(delegate.calls.back().indexOf(R"("pipe":"disconnected")"), -1);
}

TEST_F(LibraryBridge, ANameThatIsNoUtf8LosesNothingPulledWithIt)
{
    start();
    // Other computers are announced once this one's own list is known.
    ASSERT_TRUE(harness.Local().Script("get_local_list_dev",
                                       JsonFromText(R"({"fields": {"nid": "node-local", "name": "sim-host", "st": "onl"}})")));
    ASSERT_FALSE(harness.Local().SendCommand("node_info").empty());
    ASSERT_TRUE(waitUntil([&] { return delegate.count("computer:") == 1; }));
    ASSERT_TRUE(harness.Local().Script("connect_remote_dev", JsonFromText(R"({"mode": "never"})")));
    OperationRecord connect;
    connect.observe(dll->connectDevice("dev-1", "node-remote"), &context);
    ASSERT_TRUE(waitUntil([&] { return CorvantiDllTestAccess::waitingOperations(*dll) == 1; }));
    // The request is read for its tag, which the hand-made answer below must repeat to be matched
    // with this connect.
    const Json::Value request = harness.Local().WaitForRequest("connect_remote_dev", 10);
    ASSERT_TRUE(request.isObject());

    Json::Value bad = JsonFromText(R"({"cmd": "notify_list_devs", "tag": "svc-bad", "nid": "node-bad", "st": "onl",
        "devs": {"dev-9": {"st": "onl", "info": {"kind": "usb", "name": "Stick"}}}})");
    // The broken bytes are put in after parsing, because JSON text that held them would not be
    // valid UTF-8. The last one, \xC3, opens a two-byte sequence that never ends.
    bad["name"] = "Bad \xFF\xFE name";
    bad["devs"]["dev-9"]["info"]["nick"] = "nick \xC3";
    const Json::Value good = JsonFromText(R"({"cmd": "notify_list_devs", "tag": "svc-good", "nid": "node-good",
        "name": "good-host", "st": "onl", "devs": {}})");
    Json::Value answer = JsonFromText(R"({"cmd": "connect_remote_dev", "err": "OK", "cid": "cid-7"})");
    answer["tag"] = request["message"]["tag"];
    // One write, so that the library queues all three before the application pulls.
    ASSERT_TRUE(harness.Local().SendRaw(CborFrame(bad) + CborFrame(good) + CborFrame(answer)));

    // One computer was announced before, so three means that both the bad and the good node
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return connect.events.size() == 2 && delegate.count("computer:") >= 3; }, 10000))
        << connect.events.size() << " operation events, " << delegate.count("computer:") << " computers";
    EXPECT_EQ(connect.events.back(), "completed");
    EXPECT_EQ(connect.value.toObject()["id_connection"].toString(), "cid-7");
    QString computers;
    for (const QString& call : delegate.calls)
        if (call.startsWith("computer:"))
            computers += call + "\n";
    EXPECT_NE(computers.indexOf("good-host"), -1) << computers.toStdString();
    // Each bad byte is replaced by a U+FFFD of its own: \xFF\xFE gives two, the cut-off \xC3 one.
    // The rest of the name stays.
    EXPECT_NE(computers.indexOf(QString::fromUtf8("Bad \uFFFD\uFFFD name")), -1) << computers.toStdString();
    EXPECT_NE(computers.indexOf(QString::fromUtf8("nick \uFFFD")), -1) << computers.toStdString();
}

// Device keys that differ only after a NUL byte stay apart all the way to the application; keys
// that repair makes equal leave one device, and the loss is in the log with its computer.
TEST_F(LibraryBridge, DeviceKeysStayApartUnlessRepairMakesThemEqual)
{
    start();
    ASSERT_TRUE(harness.Local().Script("get_local_list_dev",
                                       JsonFromText(R"({"fields": {"nid": "node-local", "name": "sim-host", "st": "onl"}})")));
    ASSERT_FALSE(harness.Local().SendCommand("node_info").empty());
    ASSERT_TRUE(waitUntil([&] { return delegate.count("computer:") == 1; }));

    Json::Value node = JsonFromText(R"({"cmd": "notify_list_devs", "tag": "svc-keys", "nid": "node-keys",
        "name": "keys-host", "st": "onl", "devs": {}})");
    // The first two keys are not UTF-8, and repair turns both into the third, which is valid from
    // the start: dk followed by U+FFFD.
    const char* const keys[] = {"dk\xFF", "dk\xFE", "dk\xEF\xBF\xBD"};
    for (const char* key : keys)
        node["devs"][key] = JsonFromText(R"({"st": "onl", "info": {"kind": "usb", "name": "Stick"}})");
    // The length is given because a string built from the bare literal would end at the NUL,
    // making both keys a plain dk.
    node["devs"][std::string("dk\0x", 4)] = node["devs"][keys[0]];
    node["devs"][std::string("dk\0y", 4)] = node["devs"][keys[0]];
    // Taken before the frame is sent, so that the count at the end leaves out earlier lines of the
    // log.
    const size_t mark = LogCapture::Instance().Mark();
    ASSERT_TRUE(harness.Local().SendRaw(CborFrame(node)));

    // Gives the computer under test, or an empty object while it has not been announced; the wait
    // below polls it for that.
    auto keysComputer = [&]() -> QJsonObject {
        for (const QString& call : delegate.calls) {
            if (!call.startsWith("computer:"))
                continue;
            // The prefix "computer:" is nine characters long; what follows is the JSON.
            const QJsonObject computer = QJsonDocument::fromJson(call.mid(9).toUtf8()).object();
            if (computer.value("id_comp").toString() == "node-keys")
                return computer;
        }
        return QJsonObject();
    };
    ASSERT_TRUE(waitUntil([&] { return !keysComputer().isEmpty(); }, 10000));
    QStringList ids;
    for (const QJsonValue& device : keysComputer().value("devices").toArray())
        ids << device.toObject().value("id_device").toString();
    // Sorted so that the check does not depend on the order of the devices. The expected list is
    // in sorted order already: NUL comes before U+FFFD, and x before y.
    ids.sort();
    const QStringList expected = {QString::fromUtf8("dk\0x", 4), QString::fromUtf8("dk\0y", 4), QString::fromUtf8("dk\uFFFD")};
    EXPECT_EQ(ids, expected) << ids.join(" | ").toStdString();
    // Three keys become one, so two members are lost, and each loss has its own line.
    EXPECT_EQ(LogCapture::Instance().Count("member /devs/dk\xEF\xBF\xBD of computer node-keys", mark), 2u);
}
