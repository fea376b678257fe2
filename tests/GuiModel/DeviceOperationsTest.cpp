// The device's operations over a scripted bridge: the runner's outcomes and busy state, the row
// button, the menu operations, the description, the invites and the computer's rename.

#include "ModelTestSupport.h"
#include "ScriptedDeviceBridge.h"

#include "Alerts.h"
#include "model/Device.h"
#include "model/Model.h"
#include "model/ModelKeys.h"
#include "model/Node.h"
#include "model/UsbDevice.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A logged-in model over the scripted bridge, with the local computer "1", an own computer "2"
// and computer "3" shared by ann@x.
class DeviceOperationsTest : public ModelTest
{
protected:
    // The base fixture is set up first, and the three computers are looked up only after their
    // records have created them. The account address "me@x" matters later: AddingInvites relies on
    // it to recognise an invite to oneself. Computer "3" also brings device "s", which
    // AcceptingAndDecliningInvites fetches from the model.
    void SetUp() override
    {
        ModelTest::SetUp();
        model.setBridge(&bridge.dll());
        model.logIn();
        model.setEmail(QStringLiteral("me@x"));
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "1", "comp_name": "here", "status": "online", "local": true})"));
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "2", "comp_name": "desk", "status": "online"})"));
        model.updateNodeFromJson(JsonObjectFromText(R"({"id_comp": "3", "comp_name": "lab", "status": "online", "email": "ann@x",
            "devices": [{"id_device": "s", "usb_info": {}, "status": "online"}]})"));
        local = model.findNodeWithId(QStringLiteral("1"));
        own = model.findNodeWithId(QStringLiteral("2"));
        shared = model.findNodeWithId(QStringLiteral("3"));
    }

    // The device is built directly on the computer, so the tests control its lifetime: resetting
    // the returned pointer is how a test makes a device disappear. Its id is fixed as "d" and
    // these records give no name, which is why the log lines below read '' <d @ #2>.
    static std::shared_ptr<UsbDevice> DeviceOf(const NodePtr& node, const char* record)
    {
        auto device = std::make_shared<UsbDevice>(QStringLiteral("d"), node.get());
        device->updateFromJson(JsonObjectFromText(record));
        return device;
    }

    // Waits for the next C call and returns it.
    std::string nextCall()
    {
        // Calls are handed out strictly in the order the bridge recorded them: the first use waits
        // for one call and returns calls()[0], the second waits for two and returns calls()[1]. A
        // test must therefore consume each call it causes, or a later check reads an older one.
        // The counter moves on even when the wait fails, and "no call" then makes the comparison
        // fail readably instead of indexing past the end.
        const size_t seen = handled++;
        if (!bridge.waitForCalls(seen + 1))
            return "no call";
        return bridge.calls()[seen];
    }

    // The bridge is declared before the model so that it is destroyed after it, because the model
    // holds a pointer to the bridge's library object. The computers come after the model and are
    // released before it.
    ScriptedDeviceBridge bridge;
    Model model;
    NodePtr local;
    NodePtr own;
    NodePtr shared;
    CVAlert::Script alerts;
    // Number of recorded calls already returned by nextCall. Tests that compare
    // bridge.calls().size() count all calls, consumed or not.
    size_t handled = 0;
};

// Builds the answer of a finished operation. Success travels in the same member as a failure: "OK"
// gives {"error": "OK"}, so the device has to look at the code and not at the presence of "error".
QJsonObject Result(const char* error)
{
    return QJsonObject{{"error", QLatin1String(error)}};
}

} // namespace

// Runs one connect per outcome and checks what each leaves behind. Success makes the device
// "shared"; the two driver codes raise an alert and log a warning without marking the row; other
// failures mark the row with "connect-error", log an error and raise no alert.
TEST_F(DeviceOperationsTest, ConnectOutcomes)
{
    struct Case
    {
        const char* outcome; // an error code of the result, or "fail:<status>"
        const char* rowError; // nullptr: none
        int alerts;
        const char* deviceStatus;
        // Matched as a substring of the log, so a row may stop early, as "driver_error" does after
        // "json = ".
        const char* logLine;
    } const cases[] = {
        {"OK", nullptr, 0, "shared", "info <connect> done: '' <d @ #2>"},
        {"no_driver", nullptr, 1, "online", R"(warning <connect> failed: '' <d @ #2>, json = {"error":"no_driver"})"},
        {"driver_error", nullptr, 1, "online", "warning <connect> failed: '' <d @ #2>, json = "},
        {"busy", "connect-error", 0, "online", R"(error <connect> failed: '' <d @ #2>, json = {"error":"busy"})"},
        {"fail:timeout", "connect-error", 0, "online", "error <connect> failed: '' <d @ #2>, error = timeout (-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        // A fresh device per row, since the "OK" case leaves its device shared and the next click
        // would disconnect it.
        const auto device = DeviceOf(own, R"({"status": "online"})");
        // Without an error set beforehand, the check after the click would pass even if the click
        // cleared nothing.
        device->setError(QStringLiteral("old error"));
        // The shown alerts pile up over the whole loop, so each row compares the growth of the
        // list and not its size.
        const qsizetype shownBefore = alerts.shown().size();
        LogLines lines;

        device->buttonClicked();
        EXPECT_TRUE(device->error().isNull()); // the click clears the row's error
        EXPECT_EQ(nextCall(), "CV_ConnectDeviceAsync(2,d,{},-1)");
        EXPECT_FALSE(device->enabled());
        EXPECT_NE(lines.text().find("info <connect> started: '' <d @ #2>"), std::string::npos);

        const QString outcome = QLatin1String(c.outcome);
        // The two ways an operation can end: "fail:timeout" loses its five-character prefix and
        // ends the call with the status "timeout" and no answer, while other rows deliver an
        // answer carrying the code. The log tells them apart, with "error = timeout (-1)" against
        // "json = {...}".
        if (outcome.startsWith(QLatin1String("fail:")))
            bridge.fail(bridge.lastId(), outcome.mid(5));
        else
            bridge.finish(bridge.lastId(), Result(c.outcome));

        // Read without waiting: the outcome has to be applied by the time finish or fail returns.
        EXPECT_TRUE(device->enabled());
        // A null QString compares equal to an empty one, so for rows without an error this accepts
        // either.
        EXPECT_EQ(device->error(), c.rowError ? QString::fromLatin1(c.rowError) : QString());
        EXPECT_EQ(device->deviceStatus(), QLatin1String(c.deviceStatus));
        ASSERT_EQ(alerts.shown().size() - shownBefore, c.alerts);
        // The guard keeps last() from being called on an empty list, which Qt does not allow.
        if (c.alerts) {
            EXPECT_EQ(alerts.shown().last().text, QStringLiteral("no-driver-usb-remote"));
        }
        EXPECT_NE(lines.text().find(c.logLine), std::string::npos) << lines.text();
    }
}

// One operation at a time per device: while the connect is pending, the button, a direct
// disconnect and a raw corvantiOp are all dropped without reaching the bridge. They are not queued
// either, since the next call seen after the finish is the one from the new click.
TEST_F(DeviceOperationsTest, SecondClickIsIgnoredWhileBusy)
{
    const auto device = DeviceOf(own, R"({"status": "online"})");
    KeyCounter counter(*device);
    QSignalSpy redraws(&model, &Model::redrawWindowRequested);

    device->buttonClicked();
    EXPECT_EQ(nextCall(), "CV_ConnectDeviceAsync(2,d,{},-1)");
    device->buttonClicked();
    device->disconnectDevice(std::nullopt);
    // A refused operation is reported to the caller as a null result, and the function passed in
    // is not run, otherwise its forget call would be recorded.
    EXPECT_EQ(device->corvantiOp([](CorvantiDll& dll) { return dll.forgetDevice("d", "2"); }, {}), nullptr);
    // Gives anything posted to the event loop a chance to run before the test claims that there
    // was only one call.
    QCoreApplication::processEvents();
    EXPECT_EQ(bridge.calls().size(), 1u);
    EXPECT_FALSE(device->isButtonEnabled());

    bridge.finish(bridge.lastId(), Result("OK"));
    // Two changes, off at the start and on again at the end; the ignored requests add none. The
    // redraw requests follow the same pattern.
    EXPECT_EQ(counter.count(ModelKey::enabled), 2);
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(device->action(), Device::Action::Disconnect);
    device->buttonClicked();
    EXPECT_EQ(nextCall(), "CV_DisconnectDeviceAsync(2,d,-1)");
}

// The bridge still records the refused call, so nextCall sees it, but the test never finishes it.
// The device must come back by itself with a row error, and because that happens later the test
// waits for "enabled" instead of reading it at once.
TEST_F(DeviceOperationsTest, OperationThatCannotStartReenablesTheDevice)
{
    const auto device = DeviceOf(own, R"({"status": "shared"})");
    bridge.refuseCalls();
    LogLines lines;
    device->buttonClicked();
    EXPECT_EQ(nextCall(), "CV_DisconnectDeviceAsync(2,d,-1)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->enabled(); }, 10000));
    EXPECT_EQ(device->error(), QStringLiteral("disconnect-error"));
    EXPECT_NE(lines.text().find("error <disconnect> failed: '' <d @ #2>, error = 0 (-1) undefined"), std::string::npos)
        << lines.text();
}

// Ties each action to its library call and to the state after the answer. The failures differ: a
// refused unlock leaves the device locked with no row error, while a refused disconnect keeps it
// "shared" and sets "disconnect-error".
TEST_F(DeviceOperationsTest, EachActionRunsItsOperation)
{
    struct Case
    {
        const char* computer;
        const char* record;
        // The third argument of the lock call is the wanted state, the opposite of the record's:
        // "locked": false sends 1 and "locked": true sends 0. Deleting an invite passes the
        // invite's own id, 7, in place of the computer and device ids.
        const char* call;
        const char* outcome;
        bool locked;
        const char* deviceStatus;
        const char* rowError;
    } const cases[] = {
        {"local", R"({"status": "online", "locked": false})", "CV_LockDeviceAsync(1,d,1,-1)", "OK", true, "online", nullptr},
        {"local", R"({"status": "online", "locked": true})", "CV_LockDeviceAsync(1,d,0,-1)", "OK", false, "online", nullptr},
        {"local", R"({"status": "online", "locked": true})", "CV_LockDeviceAsync(1,d,0,-1)", "ERROR", true, "online", nullptr},
        {"local", R"({"status": "shared", "locked": false})", "CV_DisconnectDeviceAsync(1,d,-1)", "OK", false, "online", nullptr},
        {"own", R"({"status": "shared"})", "CV_DisconnectDeviceAsync(2,d,-1)", "ERROR", false, "shared", "disconnect-error"},
        {"own", R"({"status": "offline"})", "CV_ForgetConnectionAsync(2,d,-1)", "OK", false, "offline", nullptr},
        {"shared", R"({"status": "online", "invites": [{"id_invite": "7", "status": "created"}]})",
         "CV_DeleteInviteAsync(7,-1)", "OK", false, "online", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The names are wrapped before comparing because == on two plain char pointers would
        // compare addresses, not text.
        const NodePtr node = QLatin1String(c.computer) == QLatin1String("local") ? local
            : QLatin1String(c.computer) == QLatin1String("own")                ? own
                                                                                : shared;
        const auto device = DeviceOf(node, c.record);
        device->buttonClicked();
        EXPECT_EQ(nextCall(), c.call);
        bridge.finish(bridge.lastId(), Result(c.outcome));
        EXPECT_EQ(device->locked(), c.locked);
        // Forgetting does not touch the status, so that row stays "offline", while a successful
        // disconnect turns "shared" into "online".
        EXPECT_EQ(device->deviceStatus(), QLatin1String(c.deviceStatus));
        EXPECT_EQ(device->error(), c.rowError ? QString::fromLatin1(c.rowError) : QString());
        EXPECT_TRUE(device->enabled());
    }
}

// An unknown tag is treated differently by the two operations. Connecting with 9 still connects,
// with empty parameters, while changing the compression of an existing connection with 7, or with
// no tag, sends nothing.
TEST_F(DeviceOperationsTest, CompressionTagsChooseTheParameters)
{
    const auto device = DeviceOf(own, R"({"status": "online"})");
    device->connectDevice(2);
    EXPECT_EQ(nextCall(), R"(CV_ConnectDeviceAsync(2,d,{"compress":"bestsize"},-1))");
    bridge.finish(bridge.lastId(), Result("OK"));
    device->connectDevice(9);
    EXPECT_EQ(nextCall(), "CV_ConnectDeviceAsync(2,d,{},-1)");
    bridge.finish(bridge.lastId(), Result("OK"));

    device->changeCompression(7);
    device->changeCompression(std::nullopt);
    device->changeCompression(3);
    // The third recorded call belongs to tag 3, which shows that the two requests before it were
    // dropped. The final count of 3 confirms it.
    EXPECT_EQ(nextCall(), R"(CV_ChangeExistingConnectionParametersAsync(2,d,{"compress":"no"},-1))");
    EXPECT_FALSE(device->enabled());
    bridge.finish(bridge.lastId(), Result("OK"));
    EXPECT_EQ(bridge.calls().size(), 3u);
}

// The lock started here is never finished, so the device stays busy throughout and each
// description still goes out. lastId() is by then the id of the description call, so the answers
// below do not end the lock.
TEST_F(DeviceOperationsTest, DescriptionIsStoredOnlyWhenTheServiceTookIt)
{
    const auto device = DeviceOf(local, R"({"description": "old", "locked": false})");
    device->buttonClicked(); // busy with a lock: the description does not wait for it
    EXPECT_EQ(nextCall(), "CV_LockDeviceAsync(1,d,1,-1)");

    KeyCounter counter(*device);
    device->setDescriptionText(QStringLiteral("desk camera"));
    EXPECT_EQ(nextCall(), "CV_SetDeviceDescriptionAsync(1,d,desk camera,-1)");
    bridge.finish(bridge.lastId(), Result("ERROR"));
    // Both a refusal and a failed call leave the old text in place, and neither announces a
    // change.
    EXPECT_EQ(device->storedDescriptionText(), QStringLiteral("old"));
    EXPECT_EQ(counter.count(ModelKey::descriptionText), 0);

    device->setDescriptionText(QStringLiteral("desk camera"));
    EXPECT_EQ(nextCall(), "CV_SetDeviceDescriptionAsync(1,d,desk camera,-1)");
    bridge.fail(bridge.lastId(), QStringLiteral("timeout"));
    EXPECT_EQ(device->storedDescriptionText(), QStringLiteral("old"));

    // A null text is sent as an empty argument and clears the description once accepted. The count
    // of 1 covers all three attempts: only this one is announced.
    device->setDescriptionText(QString());
    EXPECT_EQ(nextCall(), "CV_SetDeviceDescriptionAsync(1,d,,-1)");
    bridge.finish(bridge.lastId(), Result("OK"));
    EXPECT_EQ(device->storedDescriptionText(), QStringLiteral(""));
    EXPECT_EQ(counter.count(ModelKey::descriptionText), 1);
}

TEST_F(DeviceOperationsTest, AddingInvites)
{
    const auto device = DeviceOf(local, R"({"invites": [{"id_invite": "4", "email": "bo@x", "status": "accepted"},
                                                          {"id_invite": "5", "email": "cy@x", "status": "created"}]})");
    // Checks before anything is sent: oneself (in any letter case), someone already invited.
    device->addInviteToEmail(QStringLiteral("ME@x"));
    device->addInviteToEmail(QStringLiteral("BO@X"));
    device->addInviteToEmail(QStringLiteral("cy@x"));
    ASSERT_EQ(alerts.shown().size(), 3);
    EXPECT_EQ(alerts.shown()[0].title, QStringLiteral("invite/myself.title"));
    EXPECT_EQ(alerts.shown()[1].text, QStringLiteral("invite/already-added.alert/accepted.text"));
    EXPECT_EQ(alerts.shown()[2].text, QStringLiteral("invite/already-added.alert/sent.text"));
    // Lets posted work run first, so the empty call list proves that the three rejected addresses
    // were not merely waiting to be sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bridge.calls().empty());

    KeyCounter counter(*device);
    LogLines lines;
    struct Case
    {
        const char* outcome;
        const char* rowError;
        int alerts;
    } const cases[] = {{"OK", nullptr, 0}, {"user_not_found", nullptr, 1}, {"ERROR", "device/invite-error", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        // Clears what the previous row may have left, so an error seen afterwards belongs to this
        // outcome.
        device->setError(QString());
        const qsizetype shownBefore = alerts.shown().size();
        alerts.setNextAnswer(CVAlert::SecondButtonReturn); // no e-mail program
        device->addInviteToEmail(QStringLiteral("dee@x"));
        EXPECT_EQ(nextCall(), "CV_MakeInviteAsync(1,d,dee@x,-1)");
        // Reset after the call has gone out, so only the notifications caused by the answer are
        // counted.
        counter.reset();
        bridge.finish(bridge.lastId(), Result(c.outcome));
        EXPECT_EQ(device->error(), c.rowError ? QString::fromLatin1(c.rowError) : QString());
        EXPECT_EQ(alerts.shown().size() - shownBefore, c.alerts);
        // An answer announces the invites exactly once even when it is a refusal, unlike the
        // timeout at the end of this test, which announces nothing.
        EXPECT_EQ(counter.count(ModelKey::outgoingInvites), 1);
    }
    // The last alert still comes from "user_not_found", as the "ERROR" row after it only marks the
    // device's row.
    EXPECT_EQ(alerts.shown().last().title, QStringLiteral("invite/add-user.title"));
    EXPECT_NE(lines.text().find("error error while inviting <dee@x>: ERROR"), std::string::npos) << lines.text();

    // A failed operation changes nothing.
    device->addInviteToEmail(QStringLiteral("eve@x"));
    EXPECT_EQ(nextCall(), "CV_MakeInviteAsync(1,d,eve@x,-1)");
    counter.reset();
    bridge.fail(bridge.lastId(), QStringLiteral("timeout"));
    EXPECT_EQ(counter.summary(), QString());
}

// The second invite's id is a JSON number while the first is a string; both forms must work, and 5
// reaches the library as "5". With two invites the valid rows are 0 and 1, so 2 and -1 send
// nothing.
TEST_F(DeviceOperationsTest, WithdrawingInvites)
{
    const auto device = DeviceOf(local, R"({"invites": [{"id_invite": "4", "email": "bo@x", "status": "accepted"},
                                                          {"id_invite": 5, "email": "cy@x", "status": "created"}]})");
    LogLines lines;
    device->deleteInviteAtIndex(2);
    device->deleteInviteAtIndex(-1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bridge.calls().empty());
    EXPECT_NE(lines.text().find("error no invite in row 2 of '' <d @ #1> (2 invites)"), std::string::npos) << lines.text();

    // Refused (the service knows no such invite): still invited, and the row says so, as for a
    // refused invite; no alert.
    device->deleteInviteAtIndex(1);
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(5,-1)");
    bridge.finish(bridge.lastId(), Result("not_found"));
    EXPECT_EQ(device->outgoingInvites()->size(), 2);
    EXPECT_EQ(device->error(), QStringLiteral("device/delete-invite-error"));
    EXPECT_TRUE(alerts.shown().isEmpty());
    EXPECT_NE(lines.text().find("error error while deleting invite #5: not_found"), std::string::npos) << lines.text();
    // Clears the refusal's error so that the last check shows the successful removal sets none.
    device->setError(QString());

    device->deleteInviteAtIndex(1);
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(5,-1)");
    KeyCounter counter(*device);
    bridge.finish(bridge.lastId(), Result("OK"));
    ASSERT_EQ(device->outgoingInvites()->size(), 1);
    EXPECT_EQ(device->outgoingInvites()->first()[QStringLiteral("id_invite")].toString(), QStringLiteral("4"));
    EXPECT_EQ(counter.count(ModelKey::outgoingInvites), 1);
    EXPECT_EQ(device->error(), QString());
}

// Uses device "s" from the shared computer's own list. A refused accept leaves the invite open, so
// the same accept can be sent again and then succeeds, which turns the action into Connect.
TEST_F(DeviceOperationsTest, AcceptingAndDecliningInvites)
{
    const DevicePtr device = shared->deviceWithId(QStringLiteral("s"));
    device->updateFromJson(JsonObjectFromText(R"({"id_device": "s", "status": "online", "usb_info": {},
                                    "invites": [{"id_invite": "7", "status": "created"}]})"));
    LogLines lines;
    device->acceptInvite(std::nullopt);
    EXPECT_EQ(nextCall(), "CV_AcceptInviteAsync(7,-1)");
    bridge.finish(bridge.lastId(), Result("ERROR"));
    EXPECT_FALSE(device->incomingInviteAccepted());
    EXPECT_NE(lines.text().find("error error while accepting invite #7: ERROR"), std::string::npos) << lines.text();

    device->acceptInvite(std::nullopt);
    EXPECT_EQ(nextCall(), "CV_AcceptInviteAsync(7,-1)");
    KeyCounter counter(*device);
    bridge.finish(bridge.lastId(), Result("OK"));
    EXPECT_TRUE(device->incomingInviteAccepted());
    EXPECT_EQ(counter.count(ModelKey::buttonTitle), 2); // through the action, and announced itself
    EXPECT_EQ(device->action(), Device::Action::Connect);

    // An accepted invite is declined only after the question.
    alerts.setNextAnswer(CVAlert::SecondButtonReturn);
    device->declineInvite(std::nullopt);
    ASSERT_EQ(alerts.shown().size(), 1);
    // The address is enclosed in the Unicode marks U+2068 and U+2069, which isolate its text
    // direction from the sentence around it; the expected text must contain them.
    EXPECT_EQ(alerts.shown()[0].text, QString::fromUtf16(u"stop sharing \u2068ann@x\u2069"));
    EXPECT_EQ(alerts.shown()[0].buttons, QStringList({"delete-invite.alert/delete.button", "cancel.button"}));
    QCoreApplication::processEvents();
    // Still only the two accept calls: the second button cancels. That scripted answer serves one
    // question, so the next decline goes through and deletes invite 7.
    EXPECT_EQ(bridge.calls().size(), 2u);
    device->declineInvite(std::nullopt);
    EXPECT_EQ(nextCall(), "CV_DeleteInviteAsync(7,-1)");
}

// Two operations are pending when the device is destroyed. Their answers must neither touch the
// dead object nor log completion nor ask for a redraw. The ids are kept because lastId() moves on
// with the second call.
TEST_F(DeviceOperationsTest, LateOutcomeOfAGoneDeviceIsDropped)
{
    auto device = DeviceOf(own, R"({"status": "online"})");
    device->buttonClicked();
    EXPECT_EQ(nextCall(), "CV_ConnectDeviceAsync(2,d,{},-1)");
    const int connect = bridge.lastId();
    device->setDescriptionText(QStringLiteral("x"));
    EXPECT_EQ(nextCall(), "CV_SetDeviceDescriptionAsync(2,d,x,-1)");
    const int describe = bridge.lastId();
    // Attached after both operations began, so the redraw requested by their start is not counted.
    QSignalSpy redraws(&model, &Model::redrawWindowRequested);
    device.reset();

    LogLines lines;
    bridge.finish(connect, Result("OK"));
    bridge.finish(describe, Result("OK"));
    QCoreApplication::processEvents();
    EXPECT_EQ(lines.text().find("<connect> done"), std::string::npos) << lines.text();
    EXPECT_EQ(redraws.count(), 0);
}

// Every outcome announces the name once although it still reads "desk", and only "name_exist" asks
// for a page error. Other failures raise no such notice.
TEST_F(DeviceOperationsTest, RenamingAComputer)
{
    QSignalSpy notices(&model, &Model::pageErrorRequested);
    struct Case
    {
        const char* outcome;
        int notices;
    } const cases[] = {{"OK", 0}, {"name_exist", 1}, {"ERROR", 0}, {"fail:timeout", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        notices.clear();
        own->setDisplayedName(QStringLiteral("den"));
        EXPECT_EQ(nextCall(), "CV_SetComputerNameAsync(2,den,-1)");
        // Created after the call was sent, so the single count belongs to the outcome.
        KeyCounter counter(*own);
        const QString outcome = QLatin1String(c.outcome);
        if (outcome.startsWith(QLatin1String("fail:")))
            bridge.fail(bridge.lastId(), outcome.mid(5));
        else
            bridge.finish(bridge.lastId(), Result(c.outcome));
        EXPECT_EQ(counter.count(ModelKey::name), 1);
        EXPECT_EQ(own->name(), QStringLiteral("desk")); // the new name comes with the next record
        ASSERT_EQ(notices.count(), c.notices);
        if (c.notices) {
            EXPECT_EQ(notices.first().first().toString(), QStringLiteral("rename-node-name-exists-error"));
        }
    }

    // A computer that is gone before the answer is not told.
    auto gone = std::make_shared<Node>(QStringLiteral("9"), &model);
    gone->setDisplayedName(QStringLiteral("x"));
    EXPECT_EQ(nextCall(), "CV_SetComputerNameAsync(9,x,-1)");
    gone.reset();
    notices.clear();
    bridge.finish(bridge.lastId(), Result("name_exist"));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices.count(), 0);
}
