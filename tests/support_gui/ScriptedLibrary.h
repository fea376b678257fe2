#pragma once

#include "bridge/CorvantiApi.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// A stand-in for the control library behind the bridge's function table, for the cases the
// real library cannot show on demand: it records every call with its arguments, returns the
// command ids it is told to, and hands out scripted event batches from a thread of its own,
// as the library's callback does. One at a time.
class ScriptedLibrary
{
public:
    ScriptedLibrary();
    ~ScriptedLibrary();
    ScriptedLibrary(const ScriptedLibrary&) = delete;
    ScriptedLibrary& operator=(const ScriptedLibrary&) = delete;

    static const CorvantiApi& api();

    // What the asynchronous functions return from now on; by default 1, 2, 3, ...
    void returnIds(int id);
    void returnCountingIds();

    // Queues the batches (JSON texts) and runs the registered callback once per batch on a
    // thread of its own, joined before this returns.
    void deliver(const std::vector<std::string>& batches);

    // Every call so far, as "Function(arg,arg,...)"; the event functions are left out.
    std::vector<std::string> calls() const;
    bool callbackRegistered() const;

    // What the getters hand out (allocated with the C allocator); empty: they fail.
    std::string proxySettingsText;
    std::string defaultParametersText;

private:
    static ScriptedLibrary& current();
    static int asyncCall(const std::string& call);
    static void record(const std::string& call);

    static void Init();
    static void Deinit();
    static int ConnectDevice(ID_VAR c, ID_VAR d, ID_VAR p, int t);
    static int DisconnectDevice(ID_VAR c, ID_VAR d, int t);
    static int ChangeParameters(ID_VAR c, ID_VAR d, ID_VAR p, int t);
    static int ForgetConnection(ID_VAR c, ID_VAR d, int t);
    static int MakeInvite(ID_VAR c, ID_VAR d, ID_VAR e, int t);
    static int DeleteInvite(ID_VAR i, int t);
    static int AcceptInvite(ID_VAR i, int t);
    static int SetDeviceDescription(ID_VAR c, STR_VAR d, STR_VAR x, int t);
    static int LockDevice(ID_VAR c, STR_VAR d, CV_BOOL l, int t);
    static int SetComportName(ID_VAR c, STR_VAR d, STR_VAR n, int t);
    static int SetComputerName(ID_VAR c, STR_VAR n, int t);
    static int LogoutComputer(ID_VAR c, int t);
    static int LoginComputer(STR_VAR e, STR_VAR p, int t);
    static int ResetAllComputers(STR_VAR e, STR_VAR p, int t);
    static int SetProxySettings(ID_VAR s, int t);
    static int GetProxySettings(const char** out, int t);
    static int SetDefaultConnectParameters(ID_VAR p);
    static int GetDefaultConnectParameters(const char** out);
    static int SetEventCallback(CV_EVENT_CALLBACK callback);
    static int EnableEventsQueue(CV_BOOL enable);
    static int GetEvents(int max, const char** out);

    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::deque<std::string> m_batches;
    CV_EVENT_CALLBACK m_callback = nullptr;
    int m_fixedId = 0;
    int m_nextId = 1;
    bool m_counting = true;
};
