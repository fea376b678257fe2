/*
 * Lets a test drive the bridge from the main thread and compare what came back as plain strings.
 * waitUntil turns the event loop, during which queued calls reach a RecordingDelegate or an
 * OperationRecord; each appends to a list in order of arrival, so a test can check both content
 * and sequence. SpdlogCapture does the same for log lines, which may come from other threads and
 * are therefore kept under a lock.
 */
#pragma once

#include "bridge/CVOperation.h"
#include "bridge/CorvantiDll.h"
#include "bridge/CorvantiDllDelegate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Runs the main thread's event loop until done() holds or ms passed; true when it held.
inline bool waitUntil(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running any event, and one met in the last turn still counts.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        // One turn handles events for at most about 10 ms and does not sleep when there are none;
        // the yield below gives worker threads a chance to run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::yieldCurrentThread();
    }
    return true;
}

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// filled in: b = 2 then a = 1 gives {"a":1,"b":2}.
inline QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Writes down every delegate call as "kind:argument", checking that it comes on the main
// thread; onService lets a test act on a status as the application's router does.
class RecordingDelegate : public QObject, public CorvantiDllDelegate
{
public:
    std::vector<QString> calls;
    std::vector<QJsonObject> connections;
    bool offMainThread = false;
    std::function<void(CorvantiDll*, const QJsonObject&)> onService;

    void corvantiLoginRequired(CorvantiDll*, const QJsonValue& serverError) override
    {
        // toString gives an empty string for a value that is not a string, so a null error is
        // noted as "login:".
        note("login:" + serverError.toString());
    }
    void corvantiService(CorvantiDll* dll, const QJsonObject& status) override
    {
        // Noted before onService runs, so calls that the hook sets off come after the status in
        // the list.
        note("service:" + compact(status));
        if (onService)
            onService(dll, status);
    }
    void corvantiComputer(CorvantiDll*, const QJsonObject& compInfo) override { note("computer:" + compact(compInfo)); }
    void corvantiEmailVersion(CorvantiDll*, const QJsonValue& email, const QJsonValue& version) override
    {
        note("misc:" + email.toString() + "," + version.toString());
    }
    void corvantiConnection(CorvantiDll*, const QJsonObject& event) override
    {
        // The note holds only the id; the whole event is kept here for tests that look at its
        // other fields.
        connections.push_back(event);
        note("connection:" + event.value("id_connection").toString());
    }
    void corvantiBanners(CorvantiDll*, const QJsonObject& banners) override { note("banners:" + compact(banners)); }
    // Kept apart from the calls: whether events wait for a later turn, with the count of calls
    // made when told.
    std::vector<std::pair<bool, size_t>> eventsWaiting;
    void corvantiEventsWaiting(CorvantiDll*, bool waiting) override { eventsWaiting.emplace_back(waiting, calls.size()); }

    size_t count(const QString& prefix) const
    {
        // The prefix may reach into the argument: "service:" counts every status, while
        // "connection:7" also counts id 70.
        size_t n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    void note(const QString& call)
    {
        // Once set, the flag stays set, so a test can check it a single time at the end. The lists
        // have no lock and rely on calls coming on the main thread.
        offMainThread = offMainThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        calls.push_back(call);
    }
};

// What one observer of an operation received, in order: "value:<json>", "completed",
// "error:<domain>,<code>,<info>".
struct OperationRecord
{
    std::vector<std::string> events;
    QJsonValue value;
    CVOperationError error;

    // The callbacks hold this record's address, so it must neither move nor go away while the
    // operation can still call them.
    void observe(const CVOperation::Ptr& operation, QObject* context)
    {
        operation->subscribe(
            context,
            [this](const QJsonValue& v) {
                value = v;
                events.push_back("value:" + text(v));
            },
            [this](const CVOperationError& e) {
                error = e;
                events.push_back("error:" + e.domain.toStdString() + "," + std::to_string(e.code) + "," + text(e.info));
            },
            [this] { events.push_back("completed"); });
    }

    static std::string text(const QJsonValue& v)
    {
        // Told apart here because an undefined value would otherwise become empty text. A number 5
        // gives "5" and true gives "true".
        if (v.isUndefined())
            return "undefined";
        if (v.isObject())
            return compact(v.toObject()).toStdString();
        return v.toVariant().toString().toStdString();
    }
};

// Every line that spdlog's default logger writes while it lives.
class SpdlogCapture
{
public:
    SpdlogCapture()
        : m_sink(std::make_shared<Sink>())
        , m_previous(spdlog::default_logger())
    {
        // m_previous already holds the old default logger at this point. Trace level lets every
        // message through; captures that overlap must end in reverse order, since each puts back
        // the logger it found.
        auto logger = std::make_shared<spdlog::logger>("capture", m_sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~SpdlogCapture() { spdlog::set_default_logger(m_previous); }

    // "level|text" lines.
    std::vector<std::string> lines() const
    {
        // A copy is returned, so the caller can go through it while other threads keep logging.
        std::lock_guard<std::mutex> lock(m_sink->linesMutex);
        return m_sink->lines;
    }
    size_t count(const std::string& part) const
    {
        // Counts lines, not occurrences. The level is part of the line, so "error|" finds the
        // lines of that level.
        size_t n = 0;
        for (const std::string& line : lines())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // Every line, one per text line (for failure messages).
    std::string all() const
    {
        std::string text;
        for (const std::string& line : lines())
            text += line + "\n";
        return text;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        // base_sink locks its own mutex around sink_it_, but lines() reads without going through
        // it, hence a second lock.
        mutable std::mutex linesMutex;
        std::vector<std::string> lines;

        void sink_it_(const spdlog::details::log_msg& message) override
        {
            std::lock_guard<std::mutex> lock(linesMutex);
            // The payload is the bare message without time or pattern, and it has no terminating
            // zero, so its size is passed along.
            lines.push_back(levelText(message.level) + "|" +
                            std::string(message.payload.data(), message.payload.size()));
        }
        void flush_() override {}

        static std::string levelText(spdlog::level::level_enum level)
        {
            const auto name = spdlog::level::to_string_view(level);
            return std::string(name.data(), name.size());
        }
    };

    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<spdlog::logger> m_previous;
};

// The bridge's private parts that tests look at.
class CorvantiDllTestAccess
{
public:
    static int waitingOperations(const CorvantiDll& dll) { return int(dll.m_activeCommands.size()); }
};
