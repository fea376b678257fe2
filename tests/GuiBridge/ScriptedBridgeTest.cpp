// The bridge over a scripted library: the event walk, the operations' outcomes and the
// wrappers' C calls, for the cases the real library cannot show on demand.

#include "BridgeTestSupport.h"
#include "ScriptedLibrary.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>

#include <memory>
#include <numeric>
#include <utility>

namespace {

// Builds the text of one command_result event. An empty status leaves that member out altogether.
// resultMember is pasted in as it is, so it must be empty or begin with a comma: 1, "finished" and
// ,"result":{} give
// {"event":"command_result","id_cmd":1,"status":"finished","parameters":{},"result":{}}.
std::string commandResult(int id, const std::string& status, const std::string& resultMember)
{
    return R"({"event":"command_result","id_cmd":)" + std::to_string(id) +
           (status.empty() ? "" : R"(,"status":")" + status + "\"") + R"(,"parameters":{})" + resultMember + "}";
}

// Each test plays the library by hand: started() brings an operation to its C call,
// library.deliver() queues batches of events, and waitUntil or processEvents gives the main thread
// the turns in which they are handled. dll is declared last and so destroyed first, while the
// scripted library, the delegate and the records still exist for its shutdown.
class ScriptedBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dll = std::make_unique<CorvantiDll>(ScriptedLibrary::api());
        dll->startWithDelegate(&delegate);
    }

    // Starts the operation with one observer and waits until its C call was made.
    OperationRecord& started(const CVOperation::Ptr& operation)
    {
        // Held through pointers, so that a reference returned earlier stays valid when the vector
        // grows; some tests keep two.
        records.push_back(std::make_unique<OperationRecord>());
        records.back()->observe(operation, &context);
        EXPECT_TRUE(waitUntil([&] { return operation->started(); }));
        return *records.back();
    }

    ScriptedLibrary library;
    RecordingDelegate delegate;
    QObject context;
    std::vector<std::unique_ptr<OperationRecord>> records;
    std::unique_ptr<CorvantiDll> dll;
};

}

TEST_F(ScriptedBridge, StartTurnsTheQueueOnThenRegistersTheCallback)
{
    EXPECT_TRUE(dll->started());
    // The whole list is compared, so an extra call fails the test as well as a swapped order.
    EXPECT_EQ(library.calls(), (std::vector<std::string>{"CV_EnableEventsQueue(1)", "CV_SetEventCallback()"}));
    dll->stop();
    EXPECT_EQ(library.calls().back(), "DeinitCorvantiLib()");
}

TEST_F(ScriptedBridge, HandlersRunOnTheMainThreadInOrderAcrossBatches)
{
    // The first command gets id 1, the one that the result in the second batch names.
    OperationRecord& connect = started(dll->connectDevice("dev", "comp"));

    library.deliver({
        R"([{"event":"misc_info","email":"a@b.c","server_version":"7"}])",
        R"([{"event":"status_changed","status":{"pipe":"connected"}},)" + commandResult(1, "finished", R"(,"result":{"error":"OK"})") +
            R"(,{"event":"computer_changed","id_comp":"c1","comp_info":{"id_comp":"c1"}}])",
        R"([{"event":"banner","x_banners":{"partial":true,"banners":{"b":1}}}])",
    });
    // Five events lead to four delegate calls, because the command result goes to its operation
    // instead.
    ASSERT_TRUE(waitUntil([&] { return delegate.calls.size() == 4; }));
    EXPECT_EQ(delegate.calls, (std::vector<QString>{"misc:a@b.c,7", R"(service:{"pipe":"connected"})",
                                                    R"(computer:{"id_comp":"c1"})", R"(banners:{"b":1})"}));
    EXPECT_FALSE(delegate.offMainThread);
    EXPECT_EQ(connect.events, (std::vector<std::string>{R"(value:{"error":"OK"})", "completed"}));
}

TEST_F(ScriptedBridge, ALongBatchIsHandledOverSeveralTurnsInOrder)
{
    // Each handler takes a millisecond at least: 300 of them would hold the main thread for
    // 300 ms in one turn. The first one posts a mark: the handlers that run after it ran came in
    // a later turn.
    std::vector<int> order;
    bool marked = false;
    bool markedBeforeNesting = false;
    bool nested = false;
    delegate.onService = [&](CorvantiDll*, const QJsonObject& status) {
        const int n = status.value("n").toInt();
        // Queued, so it runs once the main thread is back in its event loop and not inside this
        // handler.
        if (order.empty())
            QMetaObject::invokeMethod(&context, [&marked] { marked = true; }, Qt::QueuedConnection);
        order.push_back(n);
        QElapsedTimer spent;
        spent.start();
        while (spent.elapsed() < 1) {
        }
        // A handler that runs a nested loop (as a dialog does) while more events come: the bridge
        // is entered again inside it and must not hand this event over a second time. The loop
        // ends after one turn, leaving events for the turn it interrupted.
        if (n == 150 && !std::exchange(nested, true)) {
            // Read before the nested loop starts, since that loop would run the queued mark itself
            // and hide a batch that never gave up its turn.
            markedBeforeNesting = marked;
            library.deliver({R"([{"event":"status_changed","status":{"n":301}}])"});
            // order holds 151 entries here, 0 to 150, so the wait ends as soon as event 151 has
            // been handled inside the nested loop.
            waitUntil([&] { return order.size() > 151; });
        }
    };
    std::string batch = "[";
    // The long batch carries 0 to 299, the second one 300, and the handler of 150 adds 301 during
    // the run: 302 events in all.
    for (int n = 0; n < 300; ++n)
        batch += (n ? "," : "") + std::string(R"({"event":"status_changed","status":{"n":)") + std::to_string(n) + "}}";
    batch += "]";
    library.deliver({batch, R"([{"event":"status_changed","status":{"n":300}}])"});
    ASSERT_TRUE(waitUntil([&] { return order.size() == 302; }));
    std::vector<int> expected(302);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected) << "in the library's order, each once, the later batches after the whole long one";
    EXPECT_TRUE(markedBeforeNesting) << "other work ran between the batch's handlers";
    // Told that events wait for a later turn before any "all handed over", and told so once, at
    // the end, when the last of them was handled.
    ASSERT_GE(delegate.eventsWaiting.size(), 2u);
    // The first report must say that events wait, and must come while the long batch is still
    // under way, hence a number below 300.
    EXPECT_TRUE(delegate.eventsWaiting.front().first);
    EXPECT_LT(delegate.eventsWaiting.front().second, 300u);
    EXPECT_EQ(delegate.eventsWaiting.back(), std::make_pair(false, size_t(302)));
    // A single "nothing waits" is allowed. Neither the nested loop nor the end of the long batch
    // may report it early.
    EXPECT_EQ(std::count_if(delegate.eventsWaiting.begin(), delegate.eventsWaiting.end(),
                            [](const auto& told) { return !told.first; }), 1);
}

TEST_F(ScriptedBridge, OperationValueComesBetweenTheHandlersAroundIt)
{
    // The handler and the observer write to the same list, which shows their order relative to
    // each other.
    std::vector<std::string> sequence;
    const CVOperation::Ptr operation = dll->disconnectDevice("dev", "comp");
    operation->subscribe(&context, [&](const QJsonValue&) { sequence.push_back("result"); });
    ASSERT_TRUE(waitUntil([&] { return operation->started(); }));
    delegate.onService = [&](CorvantiDll*, const QJsonObject&) { sequence.push_back("status"); };
    // The login event closes the batch as a marker: once it has been counted, everything before it
    // has been handled, so the list can be compared.
    library.deliver({R"([{"event":"status_changed","status":{}},)" + commandResult(1, "finished", "") +
                     R"(,{"event":"login_required"}])"});
    ASSERT_TRUE(waitUntil([&] { return delegate.count("login:") == 1; }));
    EXPECT_EQ(sequence, (std::vector<std::string>{"status", "result"}));
}

TEST_F(ScriptedBridge, EventsWithoutHandlerOrWithBrokenBannersAreLoggedOnly)
{
    SpdlogCapture log;
    // One event has no handler, one has an array where the banners object belongs, and one has a
    // string in place of x_banners. The login event after them shows that none of these stops the
    // rest of the batch.
    library.deliver({R"([{"event":"chat_message","from":"f@x.y","text":"hi"},{"event":"banner","x_banners":{"banners":[]}},)"
                     R"({"event":"banner","x_banners":"none"},{"event":"login_required","server_error":"E1"}])"});
    ASSERT_TRUE(waitUntil([&] { return delegate.count("login:") == 1; }));
    EXPECT_EQ(delegate.calls, (std::vector<QString>{"login:E1"}));
    // The unknown event is logged twice, once as information like other events and once as an
    // error.
    EXPECT_EQ(log.count(R"(info|{"event":"chat_message")"), 1u);
    EXPECT_EQ(log.count(R"(error|unknown event: {"event":"chat_message")"), 1u);
    EXPECT_EQ(log.count("error|broken `banners` event: "), 2u);
}

TEST_F(ScriptedBridge, PasswordsAreMaskedInTheLogButNotInTheHandler)
{
    SpdlogCapture log;
    library.deliver({R"([{"event":"connection_status","id_connection":"c9","proxy_auth":{"user":"u","proxy_passwd":"s3cret"},)"
                     R"("list":[{"password":"pw1","symmetric_key":"k1"}]}])"});
    ASSERT_TRUE(waitUntil([&] { return delegate.connections.size() == 1; }));
    // The handler gets the real password; masking applies to the log text alone.
    EXPECT_EQ(delegate.connections[0]["proxy_auth"].toObject()["proxy_passwd"].toString(), "s3cret");
    // The masked event is written from the parsed object, so its keys come out sorted, with
    // proxy_passwd before user although it was sent after it.
    EXPECT_EQ(log.count(R"("proxy_auth":{"proxy_passwd":"*****","user":"u"})"), 1u);
    EXPECT_EQ(log.count(R"("list":[{"password":"*****","symmetric_key":"*****"}])"), 1u);
    // Looks for the values themselves in the whole captured log, so a leak through some other line
    // would be found too.
    for (const char* secret : {"s3cret", "pw1", "k1"})
        EXPECT_EQ(log.count(secret), 0u) << secret;
}

TEST_F(ScriptedBridge, NoCallWithoutObserverAndOneCallForTwoObservers)
{
    // Making an operation calls nothing in the library. The turn on the next line would bring out
    // a call that had merely been posted.
    const CVOperation::Ptr operation = dll->setNameForComputer("name", "comp");
    QCoreApplication::processEvents();
    const size_t before = library.calls().size();
    EXPECT_FALSE(operation->started());

    OperationRecord first, second;
    first.observe(operation, &context);
    second.observe(operation, &context);
    EXPECT_EQ(library.calls().size(), before);  // never inside subscribe
    ASSERT_TRUE(waitUntil([&] { return operation->started(); }));
    // The first observer causes the call and the second joins it, so the count goes up by one.
    EXPECT_EQ(library.calls().size(), before + 1);

    library.deliver({"[" + commandResult(1, "finished", R"(,"result":{"error":"OK"})") + "]"});
    ASSERT_TRUE(waitUntil([&] { return second.events.size() == 2; }));
    EXPECT_EQ(first.events, second.events);
    EXPECT_EQ(first.events, (std::vector<std::string>{R"(value:{"error":"OK"})", "completed"}));

    // A late observer gets the same outcome, later, and no second command starts.
    OperationRecord late;
    late.observe(operation, &context);
    // Even though the outcome is known, it is not given inside observe(); a caller can finish its
    // own set-up first.
    EXPECT_TRUE(late.events.empty());
    ASSERT_TRUE(waitUntil([&] { return late.events.size() == 2; }));
    EXPECT_EQ(late.events, first.events);
    EXPECT_EQ(library.calls().size(), before + 1);
}

TEST_F(ScriptedBridge, NotStartedFailsWithDomainZeroAndFilesNothing)
{
    started(dll->logoutComputer("comp"));  // id 1 waits
    // 0 is the id of a command that did not start. No result can follow, so the bridge has to fail
    // the operation itself.
    library.returnIds(0);
    OperationRecord& refused = started(dll->logoutComputer("comp"));
    ASSERT_TRUE(waitUntil([&] { return !refused.events.empty(); }));
    // The domain is 0 and there is no info. Failures that come with a result carry the status and
    // the result object instead.
    EXPECT_EQ(refused.events, (std::vector<std::string>{"error:0,-1,undefined"}));
    // The one that waits is the first logout. An operation filed under id 0 would stay for good
    // and make this 2.
    EXPECT_EQ(CorvantiDllTestAccess::waitingOperations(*dll), 1);
}

TEST_F(ScriptedBridge, CommandOutcomes)
{
    struct Case
    {
        const char* name;
        std::string status;
        std::string resultMember;
        std::vector<std::string> expected;
    };
    // A finished command passes its result on as the value, undefined when there is none, and then
    // completes. Other statuses become the domain of an error with the result as its info, so a
    // missing status gives an empty domain.
    const std::vector<Case> cases = {
        {"finished", "finished", R"(,"result":{"error":"OK","id":"x"})", {R"(value:{"error":"OK","id":"x"})", "completed"}},
        {"finished without result", "finished", "", {"value:undefined", "completed"}},
        {"timeout", "timeout", R"(,"result":{})", {"error:timeout,-1,{}"}},
        {"timeout with info", "timeout", R"(,"result":{"error":"late"})", {R"(error:timeout,-1,{"error":"late"})"}},
        {"record gone (no status)", "", R"(,"result":{})", {"error:,-1,{}"}},
    };
    int commandId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has an id of its own, 101 to 105, used both for the C call and for the result,
        // so that a result cannot reach an operation of another case.
        library.returnIds(++commandId);
        const CVOperation::Ptr operation = dll->acceptInvite("inv");
        OperationRecord& record = started(operation);
        library.deliver({"[" + commandResult(commandId, c.status, c.resultMember) + "]"});
        ASSERT_TRUE(waitUntil([&] { return operation->finished() && !record.events.empty(); }));
        // One more turn, so that a surplus event would arrive before the record is compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(record.events, c.expected);
        EXPECT_EQ(CorvantiDllTestAccess::waitingOperations(*dll), 0);
    }
}

TEST_F(ScriptedBridge, LateResultAfterCancelChangesNothing)
{
    OperationRecord& first = started(dll->deleteInvite("a"));
    OperationRecord& second = started(dll->deleteInvite("b"));
    dll->cancelAsyncSignals();
    // Checked without a turn of the event loop in between: observers hear of the failure inside
    // cancelAsyncSignals.
    EXPECT_EQ(first.events, (std::vector<std::string>{"error:offline,-1,undefined"}));
    EXPECT_EQ(second.events, first.events);
    EXPECT_EQ(CorvantiDllTestAccess::waitingOperations(*dll), 0);

    // The result for id 1 finds no waiting operation any more. The login event in the next batch
    // shows that it has been dealt with before the record is checked.
    library.deliver({"[" + commandResult(1, "finished", R"(,"result":{"error":"OK"})") + "]",
                     R"([{"event":"login_required"}])"});
    ASSERT_TRUE(waitUntil([&] { return delegate.count("login:") == 1; }));
    EXPECT_EQ(first.events.size(), 1u);
}

TEST_F(ScriptedBridge, ObserverWhoseContextIsGoneHearsNothing)
{
    const CVOperation::Ptr operation = dll->forgetDevice("dev", "comp");
    // A heap object, so that this observer's context can be destroyed in the middle of the
    // operation.
    auto gone = std::make_unique<QObject>();
    OperationRecord forgotten, kept;
    forgotten.observe(operation, gone.get());
    kept.observe(operation, &context);
    ASSERT_TRUE(waitUntil([&] { return operation->started(); }));
    gone.reset();
    library.deliver({"[" + commandResult(1, "finished", "") + "]"});
    // The second observer proves that the outcome was delivered; without it, the silence of the
    // first could just mean that nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return kept.events.size() == 2; }));
    EXPECT_TRUE(forgotten.events.empty());

    // Nor does a late observer whose context goes before the replay.
    auto lateContext = std::make_unique<QObject>();
    OperationRecord late;
    // The operation is finished, so this subscription posts a replay. The context is destroyed
    // before the turn in which it would run.
    late.observe(operation, lateContext.get());
    lateContext.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(late.events.empty());
}

TEST_F(ScriptedBridge, WrappersMakeTheirCallsWithTheArgumentsInOrder)
{
    struct Case
    {
        std::function<CVOperation::Ptr()> operation;
        std::string call;
    };
    // The wrappers take the device before the computer, while the C functions take the computer
    // first: connectDevice("d1", "c1") becomes (c1,d1,...). Both are strings, so the compiler
    // would not notice a swap. The -1 at the end is the default time-out, and the names with
    // umlauts check that text goes out as UTF-8.
    const std::vector<Case> cases = {
        {[&] { return dll->connectDevice("d1", "c1"); }, "CV_ConnectDeviceAsync(c1,d1,{},-1)"},
        {[&] { return dll->connectDevice("d1", "c1", QJsonObject{{"compress", "bestsize"}}); },
         R"(CV_ConnectDeviceAsync(c1,d1,{"compress":"bestsize"},-1))"},
        {[&] { return dll->disconnectDevice("d1", "c1"); }, "CV_DisconnectDeviceAsync(c1,d1,-1)"},
        {[&] { return dll->forgetDevice("d1", "c1"); }, "CV_ForgetConnectionAsync(c1,d1,-1)"},
        {[&] { return dll->setDescription("Drucker ü", "d1", "local"); }, "CV_SetDeviceDescriptionAsync(local,d1,Drucker ü,-1)"},
        {[&] { return dll->lock(true, "d1", "local"); }, "CV_LockDeviceAsync(local,d1,1,-1)"},
        {[&] { return dll->lock(false, "d1", "local"); }, "CV_LockDeviceAsync(local,d1,0,-1)"},
        {[&] { return dll->changeParameters(QJsonObject{{"compress", "no"}}, "d1", "c1"); },
         R"(CV_ChangeExistingConnectionParametersAsync(c1,d1,{"compress":"no"},-1))"},
        {[&] { return dll->setNameForSerialPort("COM7", "p1", "c1"); }, "CV_SetComportNameAsync(c1,p1,COM7,-1)"},
        {[&] { return dll->setNameForComputer("Büro", "c1"); }, "CV_SetComputerNameAsync(c1,Büro,-1)"},
        {[&] { return dll->logoutComputer("c1"); }, "CV_LogoutComputerAsync(c1,-1)"},
        {[&] { return dll->loginWithEmail("a@b.c", "pw"); }, "CV_LoginComputerAsync(a@b.c,pw,-1)"},
        {[&] { return dll->resetAllComputersWithEmail("a@b.c", "pw"); }, "CV_ResetAllComputersAsync(a@b.c,pw,-1)"},
        {[&] { return dll->addInvite("x@y.z", "d1", "local"); }, "CV_MakeInviteAsync(local,d1,x@y.z,-1)"},
        {[&] { return dll->deleteInvite("inv1"); }, "CV_DeleteInviteAsync(inv1,-1)"},
        {[&] { return dll->acceptInvite("inv1"); }, "CV_AcceptInviteAsync(inv1,-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // started() returns once the C call has been made, so the last recorded call belongs to
        // this case. No result is delivered, and the operations stay waiting until the bridge
        // goes.
        started(c.operation());
        EXPECT_EQ(library.calls().back(), c.call);
    }
}

TEST_F(ScriptedBridge, SetProxySettingsIsTrueForEveryStartedCommand)
{
    // 0 alone means that the command did not start. The -1 is in the list because a test for a
    // positive id would wrongly turn it into false.
    for (const int id : {1, 42, -1, 0}) {
        SCOPED_TRACE(id);
        library.returnIds(id);
        // The answer is there at once: this call returns a bool, not an operation that needs an
        // observer.
        EXPECT_EQ(dll->setProxySettings(QJsonObject{{"proxy_settings", QJsonObject{{"enabled", "false"}}}}), id != 0);
        EXPECT_EQ(library.calls().back(), R"(CV_SetProxySettingsAsync({"proxy_settings":{"enabled":"false"}},-1))");
    }
}

TEST_F(ScriptedBridge, GettersGiveDictionariesOrNothing)
{
    // The scripted library has no text to give yet, which must come out as an empty optional and
    // not as an empty dictionary.
    EXPECT_FALSE(dll->proxySettings());
    EXPECT_EQ(library.calls().back(), "CV_GetProxySettings(-1)");
    EXPECT_FALSE(dll->defaultConnnectionParameters());

    // The line break at the end belongs to the case: the text must parse in spite of it.
    library.proxySettingsText = "{\"proxy_settings\":{\"enabled\":\"true\"}}\n";
    library.defaultParametersText = R"({"compress":"bestspeed"})";
    ASSERT_TRUE(dll->proxySettings());
    EXPECT_EQ(dll->proxySettings()->value("proxy_settings").toObject().value("enabled").toString(), "true");
    ASSERT_TRUE(dll->defaultConnnectionParameters());
    EXPECT_EQ(dll->defaultConnnectionParameters()->value("compress").toString(), "bestspeed");

    // Valid JSON, but an array where an object is needed, so the result is the same as for no
    // text.
    library.defaultParametersText = "[1]";  // the wrong type
    EXPECT_FALSE(dll->defaultConnnectionParameters());

    EXPECT_TRUE(dll->setDefaultConnectionParameters(QJsonObject{{"compress", "no"}}));
    EXPECT_EQ(library.calls().back(), R"(CV_SetDefaultConnectParameters({"compress":"no"}))");
}

TEST_F(ScriptedBridge, NothingIsHandledAfterStop)
{
    library.deliver({R"([{"event":"login_required"},{"event":"status_changed","status":{}}])"});
    // No turn has run since the events were delivered, so they are still waiting when the bridge
    // stops. The turn after it would run a handler left behind.
    dll->stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.calls.empty());
}

TEST_F(ScriptedBridge, DestroyedWithPostedHandlersAndAGoneDelegate)
{
    auto gone = std::make_unique<RecordingDelegate>();
    // Starts the bridge again with a delegate that the test can destroy before the bridge.
    dll->startWithDelegate(gone.get());
    gone.reset();
    // The bridge counts as started just as long as its delegate lives, although stop() has not
    // been called.
    EXPECT_FALSE(dll->started());
    library.deliver({R"([{"event":"login_required"}])"});
    QCoreApplication::processEvents();  // the handler finds no delegate

    // No turn follows this delivery, so its handler is still posted when the bridge is destroyed.
    library.deliver({R"([{"event":"misc_info"}])"});
    dll.reset();  // stops, and the posted handler goes with the bridge
    QCoreApplication::processEvents();
    // Destroying the bridge shuts the library down even though the delegate is long gone.
    EXPECT_EQ(library.calls().back(), "DeinitCorvantiLib()");
}

TEST_F(ScriptedBridge, OperationOfAGoneBridgeFailsWithoutACall)
{
    const CVOperation::Ptr operation = dll->logoutComputer("c1");
    OperationRecord record;
    record.observe(operation, &context);
    // observe() has merely posted the start, so no command is in this count.
    const size_t before = library.calls().size();
    // The test still holds the operation, which therefore outlives its bridge. The posted start
    // then finds no bridge and fails in the same way as a command that did not start.
    dll.reset();
    ASSERT_TRUE(waitUntil([&] { return !record.events.empty(); }));
    EXPECT_EQ(record.events, (std::vector<std::string>{"error:0,-1,undefined"}));
    EXPECT_EQ(library.calls().size(), before + 1);  // only DeinitCorvantiLib
}
