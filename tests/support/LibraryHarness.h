#pragma once

#include "LocalServiceSim.h"
#include "Mailbox.h"
#include "ScratchFolder.h"
#include "SimProcess.h"
#include "WebServiceSim.h"

#include <json/value.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace corvanti { namespace testing {

// The control library driven through its C interface, with the local-service and web-service
// simulators as its peers (both pointed at through the global settings). The event callback
// pulls every waiting event, as an application does, and keeps them for the test.
class LibraryHarness
{
public:
    LibraryHarness();
    ~LibraryHarness();
    LibraryHarness(const LibraryHarness&) = delete;
    LibraryHarness& operator=(const LibraryHarness&) = delete;

    // extraArgs go to the simulator's command line (such as "--demo").
    bool StartLocalService(const std::string& extraArgs = std::string());
    // serverCert and skew as for WebServiceSim::Start.
    bool StartWebService(const std::string& serverCert = "good", int skew = 0);
    LocalServiceSim& Local() { return m_local; }
    WebServiceSim& Web() { return m_web; }

    // InitCorvantiLib, then the callback and the queue on: the second call starts the library.
    // Returns once the first link check has ended (its status event was pulled).
    void Init();
    void Deinit();

    // The first event (pulled so far or within seconds) that matches; null when none came.
    Json::Value WaitEvent(const std::function<bool(const Json::Value&)>& match, double seconds = 15.0);
    Json::Value WaitEventNamed(const std::string& name, double seconds = 15.0);
    // The same among the events after the first `after` (EventCount() before the cause).
    Json::Value WaitEventAfter(size_t after, const std::function<bool(const Json::Value&)>& match, double seconds = 15.0);
    // The "command_result" event of a command id.
    Json::Value WaitCommandResult(int id, double seconds = 30.0);
    // Every pulled batch as the text that CV_GetEvents handed out.
    std::vector<std::string> EventTexts() const { return m_texts.Items(); }
    size_t EventCount() const { return m_events.Size(); }
    size_t CountNamed(const std::string& name) const;

    // The local service asks for a login (a real certificate request for name) and the
    // library raises "login_required".
    bool RequestLogin(const std::string& hid, const std::string& name = "sim-host");
    // Waits until the web service has received count requests; their forms as name -> value.
    Json::Value WebForms(int count, double seconds = 30.0);

    static const std::string& CertificateRequest();

    // tinyproxy with Basic authorisation on a free port; the global proxy settings point at it.
    bool StartTinyproxy(SimProcess& proxy, const std::string& user, const std::string& password);
    void ClearProxy();
    const std::string& Folder() const { return m_folder.Path(); }

private:
    static void OnEvents();
    void Pull();

    static std::atomic<LibraryHarness*> s_current;

    test::ScratchFolder m_folder;
    LocalServiceSim m_local;
    WebServiceSim m_web;
    Mailbox<Json::Value> m_events;
    Mailbox<std::string> m_texts;
    bool m_initialised = false;
};

} }
