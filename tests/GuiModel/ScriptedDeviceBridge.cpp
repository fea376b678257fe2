#include "ScriptedDeviceBridge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// The table's lambdas capture nothing, so this pointer is their only way to the live bridge. It is
// null between bridges.
ScriptedDeviceBridge* s_current = nullptr;

std::string args(std::initializer_list<std::string> values)
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ",") + value;
    return "(" + text + ")";
}

std::string n(int value)
{
    return std::to_string(value);
}

} // namespace


ScriptedDeviceBridge::ScriptedDeviceBridge()
{
    EXPECT_EQ(s_current, nullptr);
    s_current = this;
    // Built once and used by every later bridge too. That works because the entries look up
    // s_current when called and hold no bridge of their own.
    static const CorvantiApi table = [] {
        CorvantiApi api{};
        api.InitCorvantiLib = [] {};
        api.DeinitCorvantiLib = [] {};
        api.CV_ConnectDeviceAsync = [](ID_VAR c, ID_VAR d, ID_VAR p, int to) {
            return call("CV_ConnectDeviceAsync" + args({c, d, p, n(to)}));
        };
        api.CV_DisconnectDeviceAsync = [](ID_VAR c, ID_VAR d, int to) {
            return call("CV_DisconnectDeviceAsync" + args({c, d, n(to)}));
        };
        api.CV_ChangeExistingConnectionParametersAsync = [](ID_VAR c, ID_VAR d, ID_VAR p, int to) {
            return call("CV_ChangeExistingConnectionParametersAsync" + args({c, d, p, n(to)}));
        };
        api.CV_ForgetConnectionAsync = [](ID_VAR c, ID_VAR d, int to) {
            return call("CV_ForgetConnectionAsync" + args({c, d, n(to)}));
        };
        api.CV_MakeInviteAsync = [](ID_VAR c, ID_VAR d, ID_VAR e, int to) {
            return call("CV_MakeInviteAsync" + args({c, d, e, n(to)}));
        };
        api.CV_DeleteInviteAsync = [](ID_VAR i, int to) { return call("CV_DeleteInviteAsync" + args({i, n(to)})); };
        api.CV_AcceptInviteAsync = [](ID_VAR i, int to) { return call("CV_AcceptInviteAsync" + args({i, n(to)})); };
        api.CV_SetDeviceDescriptionAsync = [](ID_VAR c, STR_VAR d, STR_VAR x, int to) {
            return call("CV_SetDeviceDescriptionAsync" + args({c, d, x, n(to)}));
        };
        api.CV_LockDeviceAsync = [](ID_VAR c, STR_VAR d, CV_BOOL l, int to) {
            return call("CV_LockDeviceAsync" + args({c, d, n(l), n(to)}));
        };
        api.CV_SetComputerNameAsync = [](ID_VAR c, STR_VAR name, int to) {
            return call("CV_SetComputerNameAsync" + args({c, name, n(to)}));
        };
        return api;
    }();
    m_dll = std::make_unique<CorvantiDll>(table);
}

ScriptedDeviceBridge::~ScriptedDeviceBridge()
{
    // The library object goes first, while s_current and m_calls are still valid, so a call made
    // during its destruction is still recorded and does not count as a call without a bridge.
    m_dll.reset();
    s_current = nullptr;
}

int ScriptedDeviceBridge::call(const std::string& text)
{
    ScriptedDeviceBridge* self = s_current;
    if (!self) {
        ADD_FAILURE() << "no scripted bridge for " << text;
        return 0;
    }
    self->m_calls.push_back(text);
    // A refused call is recorded as well, but uses up no id: after ids 1 and 2, a refusal returns
    // 0 and lastId() stays 2.
    return self->m_refusing ? 0 : self->m_nextId++;
}

bool ScriptedDeviceBridge::waitForCalls(size_t count)
{
    QElapsedTimer timer;
    timer.start();
    while (m_calls.size() < count) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void ScriptedDeviceBridge::finish(int id, const QJsonObject& result)
{
    CorvantiDllTestAccess::commandResult(
        *m_dll, QJsonObject{{"event", "command_result"}, {"id_cmd", id}, {"status", "finished"}, {"result", result}});
}

void ScriptedDeviceBridge::fail(int id, const QString& status)
{
    CorvantiDllTestAccess::commandResult(
        *m_dll, QJsonObject{{"event", "command_result"}, {"id_cmd", id}, {"status", status}, {"result", QJsonObject()}});
}
