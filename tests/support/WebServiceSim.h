#pragma once

#include "SimProcess.h"

#include <json/value.h>

#include <string>

namespace corvanti { namespace testing {

// The web-service simulator (tests/sim/webservice.py) with a server certificate from the
// tests' own certificate authority (TestPki). UseTestCA() points the global setting "ca_file"
// at that authority through GlobalSettingsFile: call it before the process's first TLS
// connection, which reads it once. (A program that uses GlobalSettingsFile for its settings
// does not also call test::UseTestRootCA, which keeps a preferences folder of its own.)
class WebServiceSim
{
public:
    // TestPki's folder: ca.pem/ca.key, and other_ca.pem/other_ca.key for foreign certificates.
    static const std::string& CAFolder();
    // Sets "ca_file" to the tests' authority.
    static void UseTestCA();
    // The name in the server certificate (with 127.0.0.1).
    static const char* HostName() { return "localhost"; }

    // serverCert: good, expired, notyet, otherca or wronghost. The signing key is the one the
    // client uses (the global setting or its default) unless given.
    bool Start(const std::string& serverCert = "good", int skew = 0, const std::string& signingKey = std::string());
    // Admits only the demo account of sim/demo_account.json (its e-mail and password).
    bool StartDemo();
    void Stop() { m_process.Stop(); }
    uint16_t Port() const { return m_process.Port(); }
    std::string PortText() const { return std::to_string(Port()); }

    // Points "web_host" and "web_port" at this simulator.
    void UseAsWebService() const;

    // Answers for the next connections, in order: an array of action objects.
    bool Script(const Json::Value& actions);
    bool ScriptOne(const std::string& kind, const Json::Value& fields = Json::Value(Json::objectValue));
    // Every request so far, or once there are count of them (within seconds).
    Json::Value Requests();
    Json::Value WaitRequests(int count, double seconds = 20.0);
    Json::Value Call(const Json::Value& command) { return m_process.Call(command); }

private:
    SimProcess m_process;
};

} }
