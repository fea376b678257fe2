/*
 * Checks how CVOperationRunner drives a page through an operation: the start, the stop, the result
 * handlers, the error notices and the log warnings. RecordingHost plays the page and writes each
 * callback into one list, so a test compares the order of events as well as their content.
 * Operations are scripted to send one value or one error. They run from the event loop, so a test
 * first calls run(), then settle(), and only then looks at the final list.
 */
#include "JsonObjectFromText.h"
#include "LogLines.h"

#include "text/Localizer.h"
#include "pages/CVOperationRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace {

// Undefined and null both read as "none", which is how a handler's missing result appears in the
// events. Other values are taken as objects and printed compactly, for example {"error":"OK"}.
QString Text(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return QStringLiteral("none");
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

// A page as the runner sees it, writing down every call in order.
class RecordingHost : public QObject, public CVOperationHost
{
public:
    QStringList events;

    void startOperation(const QString& name, CVProgressIndicator*) override { events << QStringLiteral("start:") + name; }
    void stopOperation() override { events << QStringLiteral("stop"); }
    void notifyError(const QString& text) override { events << QStringLiteral("notice:") + text; }
    // The host is its own context, so deleting the host also ends the context. The test of a page
    // that is gone depends on this.
    QObject* operationContext() override { return this; }

    CVResultHandler handler(const QString& code)
    {
        // The lambda keeps a pointer to this host, so the host must still exist when the handler
        // runs.
        return [this, code](const QJsonValue& result) { events << QStringLiteral("handler:%1:%2").arg(code, Text(result)); };
    }

    // Runs the loop until the page stopped, then until everything posted before now has run.
    bool settle()
    {
        // One timer covers both waits, so settle() gives up after about 15 seconds in total.
        QElapsedTimer timer;
        timer.start();
        while (!events.contains(QStringLiteral("stop"))) {
            if (timer.elapsed() > 15000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        bool flushed = false;
        // Seeing "stop" is not enough, since a handler or notice may follow it. This queued marker
        // runs after the events already posted, so a late or doubled callback among them is in the
        // list before the test compares it.
        QMetaObject::invokeMethod(this, [&flushed] { flushed = true; }, Qt::QueuedConnection);
        while (!flushed && timer.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return flushed;
    }
};

CVOperation::Ptr Succeeding(const QJsonObject& result)
{
    return CVOperation::create([result](const CVOperation::Ptr& operation) { operation->sendValue(result); });
}

CVOperation::Ptr Failing(const CVOperationError& error)
{
    return CVOperation::create([error](const CVOperation::Ptr& operation) { operation->sendError(error); });
}

// Builds the same text that RecordingHost::notifyError records, from the localized string, so the
// expected events don't depend on the wording of the notice.
QString Notice(const char* key)
{
    return QStringLiteral("notice:") + Localizer::localizedStringForKey(QString::fromLatin1(key));
}

// One row of the routing table. A row with a value makes the operation succeed and its error
// member is ignored; a row without one makes the operation fail with that error.
struct Outcome
{
    const char* name;
    std::optional<QJsonObject> value;  // otherwise the error
    CVOperationError error;
    QStringList callerCodes;
    QStringList events;                // after "start:login"
    std::string logLine;               // expected warning; empty: no warning at all
};

} // namespace

// The routing test compares localized texts on both sides, so it would still pass if a key had no
// entry and came back unchanged. This test rules that out.
TEST(OperationRunner, TextsOfTheNoticesAreInTheTable)
{
    for (const char* key : {"https-operation-error", "https-connection-timeout", "https-connnection-error"})
        EXPECT_NE(Localizer::localizedStringForKey(QString::fromLatin1(key)), QString::fromLatin1(key));
}

TEST(OperationRunner, OutcomesRouteToTheirHandlers)
{
    const QJsonObject ok = JsonObjectFromText(R"({"error":"OK","email":"a@b.c"})");
    const QJsonObject connectionError = JsonObjectFromText(R"({"error":"http_connection_error"})");
    const QJsonObject unknown = JsonObjectFromText(R"({"error":"NODE_EXISTS"})");
    const QJsonObject noCode = JsonObjectFromText(R"({"result":1})");
    const QJsonObject timedOut = JsonObjectFromText(R"({"status":"timeout"})");
    // The order inside each events list is part of the check. A result with a handler, the
    // caller's or a default one, stops the page first and then calls it. A result value without a
    // handler gives the notice before the stop, while an unhandled error gives it after. The last
    // row has an entry for "offline", yet its error code 5 keeps that handler from running.
    const std::vector<Outcome> table = {
        {"OK handler runs after the stop", ok, {}, {"OK"},
         {"stop", "handler:OK:" + Text(ok)}, ""},
        {"default timeout", std::nullopt, {"timeout", -1, timedOut}, {"OK"},
         {"stop", Notice("https-connection-timeout")}, "warning `login` timout"},
        {"caller's timeout replaces the default", std::nullopt, {"timeout", -1, timedOut}, {"OK", "timeout"},
         {"stop", "handler:timeout:" + Text(timedOut)}, ""},
        {"default connection error", connectionError, {}, {"OK"},
         {"stop", Notice("https-connnection-error")}, "warning `login` connection error"},
        {"caller's connection error", connectionError, {}, {"http_connection_error"},
         {"stop", "handler:http_connection_error:" + Text(connectionError)}, ""},
        {"offline without an entry", std::nullopt, {"offline", -1, QJsonValue(QJsonValue::Undefined)}, {"OK"},
         {"stop", Notice("https-operation-error")},
         "warning corvanti operation `login` response is not handled: (null)"},
        {"offline with an entry", std::nullopt, {"offline", -1, QJsonValue(QJsonValue::Undefined)}, {"offline"},
         {"stop", "handler:offline:none"}, ""},
        {"not started without an entry", std::nullopt, {"0", -1, QJsonValue(QJsonValue::Undefined)}, {},
         {"stop", Notice("https-operation-error")},
         "warning corvanti operation `login` response is not handled: (null)"},
        {"unknown result code", unknown, {}, {"OK"},
         {Notice("https-operation-error"), "stop"},
         "warning corvanti operation `login` response is not handled: {\"error\":\"NODE_EXISTS\"}"},
        {"result without an error member", noCode, {}, {"OK"},
         {Notice("https-operation-error"), "stop"},
         "warning corvanti operation `login` response is not handled: {\"result\":1}"},
        {"code other than -1 only stops", std::nullopt, {"offline", 5, {}}, {"OK", "offline"}, {"stop"}, ""},
    };
    for (const Outcome& outcome : table) {
        SCOPED_TRACE(outcome.name);
        // A fresh capture for each row, so that a warning from one row can't satisfy or spoil the
        // check of the next.
        LogLines log;
        RecordingHost host;
        CVResultHandlers handlers;
        // Each code in the row gets a handler that records its own code, so the events show which
        // entry was chosen.
        for (const QString& code : outcome.callerCodes)
            handlers.insert(code, host.handler(code));
        const CVOperation::Ptr operation = outcome.value ? Succeeding(*outcome.value) : Failing(outcome.error);
        CVOperationRunner::run(host, QStringLiteral("login"), nullptr, operation, handlers);
        // run() must call startOperation before it returns, but the operation's own work has to
        // wait for the event loop. A result delivered inside run() would already show up here.
        ASSERT_EQ(host.events, QStringList{QStringLiteral("start:login")}) << "started at once, nothing else yet";
        ASSERT_TRUE(host.settle());
        EXPECT_EQ(host.events, QStringList{QStringLiteral("start:login")} + outcome.events);
        // A row without an expected line demands that no warning at all was logged. Otherwise the
        // line only has to appear somewhere in the captured text.
        if (outcome.logLine.empty())
            EXPECT_EQ(log.text().find("warning"), std::string::npos) << log.text();
        else
            EXPECT_NE(log.text().find(outcome.logLine), std::string::npos) << log.text();
    }
}

// The general runner takes two callbacks in place of a handler table. A value reaches its callback
// before the page stops; an error reaches its callback after the stop. The error code 3 is handed
// over unchanged, whereas the handler table ignores an error whose code is not -1.
TEST(OperationRunner, GeneralRunnerStopsAfterTheValueAndBeforeTheError)
{
    RecordingHost host;
    CVOperationRunner::run(host, QStringLiteral("get"), nullptr, Succeeding(JsonObjectFromText(R"({"error":"OK"})")),
                           [&host](const QJsonValue& value) { host.events << "next:" + Text(value); },
                           [&host](const CVOperationError&) { host.events << QStringLiteral("error"); });
    ASSERT_TRUE(host.settle());
    EXPECT_EQ(host.events, (QStringList{"start:get", R"(next:{"error":"OK"})", "stop"}));

    RecordingHost failing;
    CVOperationRunner::run(failing, QStringLiteral("get"), nullptr, Failing({"timeout", 3, {}}),
                           [&failing](const QJsonValue&) { failing.events << QStringLiteral("next"); },
                           [&failing](const CVOperationError& error) {
                               failing.events << QStringLiteral("error:%1:%2").arg(error.domain).arg(error.code);
                           });
    ASSERT_TRUE(failing.settle());
    EXPECT_EQ(failing.events, (QStringList{"start:get", "stop", "error:timeout:3"}));
}

TEST(OperationRunner, HandlersOfAPageThatIsGoneAreDropped)
{
    // On the heap, so the test can delete the page between run() and the first turn of the event
    // loop.
    auto* host = new RecordingHost;
    bool ran = false;
    CVOperationRunner::run(*host, QStringLiteral("login"), nullptr, Succeeding(JsonObjectFromText(R"({"error":"OK"})")),
                           {{QStringLiteral("OK"), [&ran](const QJsonValue&) { ran = true; }}});
    // The page goes before the operation's start could run.
    delete host;
    // The host can no longer receive a marker, so a separate object does. The marker is posted
    // after run(), so once it has run, what run() posted has had its turn, and an unset ran means
    // that the handler was dropped and not merely late.
    QObject probe;
    bool flushed = false;
    QMetaObject::invokeMethod(&probe, [&flushed] { flushed = true; }, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    while (!flushed && timer.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(flushed);
    EXPECT_FALSE(ran);
}
