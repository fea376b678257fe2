/*
 * Drives a CorvantiDll over the scripted library: tests wait for the operations' calls, then end a
 * command by its id. Both outcomes go through deliver(), which sends one event and waits until the
 * bridge has fewer operations waiting.
 */
#include "ScriptedDeviceBridge.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

ScriptedDeviceBridge::ScriptedDeviceBridge()
    : m_dll(std::make_unique<CorvantiDll>(ScriptedLibrary::api()))
{
    m_dll->startWithDelegate(&m_delegate);
}

ScriptedDeviceBridge::~ScriptedDeviceBridge() = default;

std::vector<std::string> ScriptedDeviceBridge::calls() const
{
    std::vector<std::string> operations;
    for (const std::string& call : m_library.calls()) {
        // The setup and shutdown calls carry no command id; counting them would put lastId() out
        // of step with the ids.
        if (call.rfind("CV_EnableEventsQueue", 0) != 0 && call.rfind("CV_SetEventCallback", 0) != 0
            && call.rfind("DeinitCorvantiLib", 0) != 0)
            operations.push_back(call);
    }
    return operations;
}

bool ScriptedDeviceBridge::waitForCalls(size_t count)
{
    return waitUntil([&] { return calls().size() >= count; });
}

void ScriptedDeviceBridge::finish(int id, const QJsonObject& result)
{
    deliver(QJsonObject{{"event", "command_result"}, {"id_cmd", id}, {"status", "finished"}, {"result", result}});
}

void ScriptedDeviceBridge::fail(int id, const QString& status)
{
    deliver(QJsonObject{{"event", "command_result"}, {"id_cmd", id}, {"status", status}, {"result", QJsonObject()}});
}

void ScriptedDeviceBridge::deliver(const QJsonObject& event)
{
    // Read before the event goes out, as the wait below needs the earlier count to see a drop.
    const int waiting = CorvantiDllTestAccess::waitingOperations(*m_dll);
    m_library.deliver({QJsonDocument(QJsonArray{event}).toJson(QJsonDocument::Compact).toStdString()});
    EXPECT_TRUE(waitUntil([&] { return CorvantiDllTestAccess::waitingOperations(*m_dll) < waiting; }));
}
