#pragma once

#include "BridgeTestSupport.h"
#include "ScriptedLibrary.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

// A started bridge over the scripted library, for the outcomes the real library cannot show on
// demand: the device operations' calls as "Function(arg,...)", and each command ended as the
// library's "command_result" event would end it, through the bridge's event pump.
class ScriptedDeviceBridge
{
public:
    ScriptedDeviceBridge();
    ~ScriptedDeviceBridge();

    CorvantiDll& dll() { return *m_dll; }

    // Runs the main loop until the operations made count calls (operations start posted).
    bool waitForCalls(size_t count);
    // The operations' calls so far (the bridge's own start calls left out).
    std::vector<std::string> calls() const;
    // The command id of the latest call (ids count from 1).
    int lastId() const { return int(calls().size()); }
    // From now on the calls fail to start (command id 0).
    void refuseCalls() { m_library.returnIds(0); }

    // The command ends with "finished" and this result, or with another status (a failure);
    // returns once the bridge has handed the outcome over.
    void finish(int id, const QJsonObject& result);
    void fail(int id, const QString& status);

private:
    void deliver(const QJsonObject& event);

    ScriptedLibrary m_library;
    RecordingDelegate m_delegate;
    std::unique_ptr<CorvantiDll> m_dll;
};
