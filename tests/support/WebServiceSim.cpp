/*
 * Runs the Python web-service simulator and talks to it through SimProcess, in JSON commands told
 * apart by "cmd". Start or StartDemo comes first, because the port that UseAsWebService writes
 * into the settings is known only once the simulator has reported it. Script hands over the coming
 * answers, and the request calls read back what the simulator has seen. A null reply turns into
 * false or a null value here, so a failed call looks like a refusal or an absent list.
 */
#include "WebServiceSim.h"

#include "TestPki.h"
#include "GlobalSettingsFile.h"
#include "ScratchFolder.h"
#include "Settings/Network.h"

#include <gtest/gtest.h>

namespace corvanti { namespace testing {

const std::string& WebServiceSim::CAFolder()
{
    return test::TestPki::Get().Folder();
}

void WebServiceSim::UseTestCA()
{
    GlobalSettingsFile::Instance().Set("ca_file", CAFolder() + "/ca.pem");
}

bool WebServiceSim::Start(const std::string& serverCert, int skew, const std::string& signingKey)
{
    std::string key = signingKey.empty() ? Settings::Network::WebSigningKey() : signingKey;
    return m_process.StartSimulator({SimProcess::Python(), SimProcess::Simulator("webservice.py"), "--ca", CAFolder(),
                                     "--signing-key", key, "--host-name", HostName(), "--server-cert", serverCert,
                                     "--skew", std::to_string(skew)});
}

bool WebServiceSim::StartDemo()
{
    return m_process.StartSimulator({SimProcess::Python(), SimProcess::Simulator("webservice.py"), "--ca", CAFolder(),
                                     "--signing-key", Settings::Network::WebSigningKey(), "--host-name", HostName(),
                                     "--demo", SimProcess::Simulator("demo_account.json")});
}

void WebServiceSim::UseAsWebService() const
{
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::web_host, HostName());
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::web_port, PortText());
}

bool WebServiceSim::Script(const Json::Value& actions)
{
    Json::Value command;
    command["cmd"] = "script";
    command["actions"] = actions;
    return m_process.Call(command)["ok"].asBool();
}

bool WebServiceSim::ScriptOne(const std::string& kind, const Json::Value& fields)
{
    // Set after the copy, so kind replaces any "kind" already in fields.
    Json::Value action = fields;
    action["kind"] = kind;
    Json::Value actions(Json::arrayValue);
    actions.append(action);
    return Script(actions);
}

Json::Value WebServiceSim::Requests()
{
    Json::Value command;
    command["cmd"] = "requests";
    return m_process.Call(command)["requests"];
}

Json::Value WebServiceSim::WaitRequests(int count, double seconds)
{
    Json::Value command;
    command["cmd"] = "wait_requests";
    command["count"] = count;
    command["timeout"] = seconds;
    // The simulator waits for seconds and the pipe for 10 more, so its answer after a timeout can
    // still arrive: 20 becomes 30.
    return m_process.Call(command, seconds + 10)["requests"];
}

} }
