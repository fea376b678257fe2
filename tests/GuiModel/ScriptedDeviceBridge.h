#pragma once

#include "CorvantiDll.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// A bridge over a scripted library table, for the outcomes the real library cannot show on
// demand: every asynchronous call is written down as "Function(arg,...)" and gets the next
// command id (or 0 while refusing); the test then ends a command as the library's
// "command_result" event would. Main thread only; one at a time.
class ScriptedDeviceBridge
{
public:
    ScriptedDeviceBridge();
    ~ScriptedDeviceBridge();
    ScriptedDeviceBridge(const ScriptedDeviceBridge&) = delete;
    ScriptedDeviceBridge& operator=(const ScriptedDeviceBridge&) = delete;

    CorvantiDll& dll() { return *m_dll; }

    // Runs the main loop until the number of calls reaches count (operations start posted).
    bool waitForCalls(size_t count);
    const std::vector<std::string>& calls() const { return m_calls; }
    // The command id of the latest call.
    int lastId() const { return m_nextId - 1; }
    // From now on the calls fail to start (command id 0).
    void refuseCalls() { m_refusing = true; }

    // The command ends with "finished" and this result, or with another status (a failure).
    void finish(int id, const QJsonObject& result);
    void fail(int id, const QString& status);

private:
    static int call(const std::string& text);

    std::vector<std::string> m_calls;
    int m_nextId = 1;
    bool m_refusing = false;
    std::unique_ptr<CorvantiDll> m_dll;
};

// The bridge's private parts that these tests use.
class CorvantiDllTestAccess
{
public:
    static void commandResult(CorvantiDll& dll, const QJsonObject& event) { dll.commandResult(event); }
};
