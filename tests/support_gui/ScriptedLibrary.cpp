/*
 * Implements the library's function table with static functions that work on one current object.
 * Calls from the bridge are recorded as text, and the asynchronous ones return either a counted or
 * a fixed id. Events go the other way: deliver() queues a batch and runs the registered callback
 * on a new thread, and GetEvents hands the batch out. One mutex guards the calls, batches,
 * callback and id settings, since test and callback threads both reach them.
 */
#include "ScriptedLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// The table holds plain function pointers, which carry no object, so the static functions find
// theirs here. The constructor sets it and the destructor clears it, hence one object at a time.
std::atomic<ScriptedLibrary*> s_current{nullptr};

// Joins the values with commas inside parentheses: "7" and "30" give "(7,30)".
std::string args(std::initializer_list<std::string> values)
{
    std::string text;
    for (const std::string& value : values)
        text += (text.empty() ? "" : ",") + value;
    return "(" + text + ")";
}

}

ScriptedLibrary::ScriptedLibrary()
{
    s_current = this;
}

ScriptedLibrary::~ScriptedLibrary()
{
    s_current = nullptr;
}

ScriptedLibrary& ScriptedLibrary::current()
{
    ScriptedLibrary* library = s_current.load();
    if (!library)
        ADD_FAILURE() << "no scripted library";
    return *library;
}

const CorvantiApi& ScriptedLibrary::api()
{
    // Filled by position, so the order must follow the members of CorvantiApi. DeleteInvite and
    // AcceptInvite have the same signature, so swapping them would still compile and send calls to
    // the wrong function.
    static const CorvantiApi table = {
        &Init, &Deinit, &ConnectDevice, &DisconnectDevice, &ChangeParameters, &ForgetConnection, &MakeInvite,
        &DeleteInvite, &AcceptInvite, &SetDeviceDescription, &LockDevice, &SetComportName, &SetComputerName,
        &LogoutComputer, &LoginComputer, &ResetAllComputers, &SetProxySettings, &GetProxySettings,
        &SetDefaultConnectParameters, &GetDefaultConnectParameters, &SetEventCallback, &EnableEventsQueue, &GetEvents,
    };
    return table;
}

// The counter is left as it is: after ids 1 and 2, returnIds(0) gives 0 for each call, and
// returnCountingIds() then goes on with 3.
void ScriptedLibrary::returnIds(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counting = false;
    m_fixedId = id;
}

void ScriptedLibrary::returnCountingIds()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counting = true;
}

// Needs a registered callback; without one the test fails and no batch is queued.
void ScriptedLibrary::deliver(const std::vector<std::string>& batches)
{
    CV_EVENT_CALLBACK callback = nullptr;
    {
        // The callback is copied out and later run with the mutex free, because GetEvents takes
        // the same mutex and would block if called from it.
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callback;
    }
    ASSERT_NE(callback, nullptr);
    for (const std::string& batch : batches) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_batches.push_back(batch);
        }
        // Joining before the next batch is queued keeps the callback runs in order and never lets
        // two overlap.
        std::thread library(callback);
        library.join();
    }
}

std::vector<std::string> ScriptedLibrary::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

bool ScriptedLibrary::callbackRegistered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_callback != nullptr;
}

// Takes the mutex itself, and std::mutex is not recursive, so callers must not hold it.
void ScriptedLibrary::record(const std::string& call)
{
    ScriptedLibrary& library = current();
    std::lock_guard<std::mutex> lock(library.m_mutex);
    library.m_calls.push_back(call);
}

int ScriptedLibrary::asyncCall(const std::string& call)
{
    // Recorded before the lock below is taken, and also when the id returned is 0, so a refused
    // call still shows up in calls().
    record(call);
    ScriptedLibrary& library = current();
    std::lock_guard<std::mutex> lock(library.m_mutex);
    return library.m_counting ? library.m_nextId++ : library.m_fixedId;
}

void ScriptedLibrary::Init() { record("InitCorvantiLib()"); }
void ScriptedLibrary::Deinit() { record("DeinitCorvantiLib()"); }

int ScriptedLibrary::ConnectDevice(ID_VAR c, ID_VAR d, ID_VAR p, int t)
{
    return asyncCall("CV_ConnectDeviceAsync" + args({c, d, p, std::to_string(t)}));
}
int ScriptedLibrary::DisconnectDevice(ID_VAR c, ID_VAR d, int t)
{
    return asyncCall("CV_DisconnectDeviceAsync" + args({c, d, std::to_string(t)}));
}
int ScriptedLibrary::ChangeParameters(ID_VAR c, ID_VAR d, ID_VAR p, int t)
{
    return asyncCall("CV_ChangeExistingConnectionParametersAsync" + args({c, d, p, std::to_string(t)}));
}
int ScriptedLibrary::ForgetConnection(ID_VAR c, ID_VAR d, int t)
{
    return asyncCall("CV_ForgetConnectionAsync" + args({c, d, std::to_string(t)}));
}
int ScriptedLibrary::MakeInvite(ID_VAR c, ID_VAR d, ID_VAR e, int t)
{
    return asyncCall("CV_MakeInviteAsync" + args({c, d, e, std::to_string(t)}));
}
int ScriptedLibrary::DeleteInvite(ID_VAR i, int t)
{
    return asyncCall("CV_DeleteInviteAsync" + args({i, std::to_string(t)}));
}
int ScriptedLibrary::AcceptInvite(ID_VAR i, int t)
{
    return asyncCall("CV_AcceptInviteAsync" + args({i, std::to_string(t)}));
}
int ScriptedLibrary::SetDeviceDescription(ID_VAR c, STR_VAR d, STR_VAR x, int t)
{
    return asyncCall("CV_SetDeviceDescriptionAsync" + args({c, d, x, std::to_string(t)}));
}
int ScriptedLibrary::LockDevice(ID_VAR c, STR_VAR d, CV_BOOL l, int t)
{
    return asyncCall("CV_LockDeviceAsync" + args({c, d, std::to_string(l), std::to_string(t)}));
}
int ScriptedLibrary::SetComportName(ID_VAR c, STR_VAR d, STR_VAR n, int t)
{
    return asyncCall("CV_SetComportNameAsync" + args({c, d, n, std::to_string(t)}));
}
int ScriptedLibrary::SetComputerName(ID_VAR c, STR_VAR n, int t)
{
    return asyncCall("CV_SetComputerNameAsync" + args({c, n, std::to_string(t)}));
}
int ScriptedLibrary::LogoutComputer(ID_VAR c, int t)
{
    return asyncCall("CV_LogoutComputerAsync" + args({c, std::to_string(t)}));
}
int ScriptedLibrary::LoginComputer(STR_VAR e, STR_VAR p, int t)
{
    return asyncCall("CV_LoginComputerAsync" + args({e, p, std::to_string(t)}));
}
int ScriptedLibrary::ResetAllComputers(STR_VAR e, STR_VAR p, int t)
{
    return asyncCall("CV_ResetAllComputersAsync" + args({e, p, std::to_string(t)}));
}
int ScriptedLibrary::SetProxySettings(ID_VAR s, int t)
{
    return asyncCall("CV_SetProxySettingsAsync" + args({s, std::to_string(t)}));
}
// Has no command id: it reports success with 1 whatever returnIds() was given.
int ScriptedLibrary::SetDefaultConnectParameters(ID_VAR p)
{
    record("CV_SetDefaultConnectParameters" + args({p}));
    return 1;
}

// Gives the caller a copy from strdup, to be released with free(). With an empty text it returns 0
// and leaves the output pointer untouched. The text is read outside the mutex, so a test should
// set it before calls can come from another thread.
int ScriptedLibrary::GetProxySettings(const char** out, int t)
{
    record("CV_GetProxySettings" + args({std::to_string(t)}));
    const std::string& text = current().proxySettingsText;
    if (text.empty())
        return 0;
    *out = strdup(text.c_str());
    return 1;
}

int ScriptedLibrary::GetDefaultConnectParameters(const char** out)
{
    record("CV_GetDefaultConnectParameters()");
    const std::string& text = current().defaultParametersText;
    if (text.empty())
        return 0;
    *out = strdup(text.c_str());
    return 1;
}

// Keeps only the latest callback; a null one makes callbackRegistered() false again.
int ScriptedLibrary::SetEventCallback(CV_EVENT_CALLBACK callback)
{
    record("CV_SetEventCallback()");
    ScriptedLibrary& library = current();
    std::lock_guard<std::mutex> lock(library.m_mutex);
    library.m_callback = callback;
    return 1;
}

int ScriptedLibrary::EnableEventsQueue(CV_BOOL enable)
{
    record("CV_EnableEventsQueue" + args({std::to_string(enable)}));
    return 1;
}

// Hands out the oldest batch and removes it, one per call, though the caller must ask for all with
// -1. Returns 0 once the queue is empty, so a caller may loop until then. These calls are not
// recorded.
int ScriptedLibrary::GetEvents(int max, const char** out)
{
    EXPECT_EQ(max, -1);
    ScriptedLibrary& library = current();
    std::lock_guard<std::mutex> lock(library.m_mutex);
    if (library.m_batches.empty())
        return 0;
    *out = strdup(library.m_batches.front().c_str());
    library.m_batches.pop_front();
    return 1;
}
