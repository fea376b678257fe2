#include "RealPeers.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "WebServiceSim.h"

#include <gtest/gtest.h>
#include <json/value.h>

namespace corvanti { namespace nettest {

using testing::SimProcess;

bool StartMicrosocks(SimProcess& process, const std::string& folder, const std::string& user,
                     const std::string& password)
{
    uint16_t port = SimProcess::FreePort();
    std::vector<std::string> argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
    if (!user.empty()) {
        argv.insert(argv.end(), {"-u", user, "-P", password});
    }
    return process.StartServer(argv, port, folder + "/microsocks.log");
}

bool StartDanted(SimProcess& process, const std::string& folder)
{
    uint16_t port = SimProcess::FreePort();
    const std::string config = folder + "/danted.conf";
    test::ScratchFolder::WriteFile(config, "logoutput: " + folder + "/danted-own.log\n"
                                           "internal: 127.0.0.1 port = " + std::to_string(port) + "\n"
                                           "external: 127.0.0.1\n"
                                           "clientmethod: none\n"
                                           "socksmethod: none\n"
                                           "user.privileged: root\n"
                                           "user.unprivileged: nobody\n"
                                           "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n}\n"
                                           "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
                                           "  command: connect\n  protocol: tcp\n}\n");
    return process.StartServer({"/usr/sbin/danted", "-f", config, "-p", folder + "/danted.pid"}, port,
                               folder + "/danted.log");
}

bool StartTinyproxy(SimProcess& process, const std::string& folder, const std::string& user,
                    const std::string& password)
{
    uint16_t port = SimProcess::FreePort();
    const std::string config = folder + "/tinyproxy.conf";
    // Without ConnectPort lines tinyproxy lets CONNECT reach every port.
    test::ScratchFolder::WriteFile(config, "Port " + std::to_string(port) + "\n"
                                           "Listen 127.0.0.1\n"
                                           "Timeout 30\n"
                                           "MaxClients 20\n"
                                           "Allow 127.0.0.1\n"
                                           "BasicAuth " + user + " " + password + "\n"
                                           "LogLevel Info\n"
                                           "User nobody\n"
                                           "Group nogroup\n");
    return process.StartServer({"/usr/bin/tinyproxy", "-d", "-c", config}, port, folder + "/tinyproxy.log");
}

bool StartReversingTLSServer(SimProcess& process, const std::string& folder)
{
    const std::string ca = testing::WebServiceSim::CAFolder();
    test::ProgramResult made =
        test::RunProgram({SimProcess::Python(), SimProcess::Simulator("certs.py"), "server", ca, folder, "localhost"}, {});
    if (made.exitCode != 0) {
        ADD_FAILURE() << "no server certificate: " << made.err;
        return false;
    }
    uint16_t port = SimProcess::FreePort();
    return process.StartServer({"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                "-cert", folder + "/server.pem", "-key", folder + "/server.key", "-cert_chain",
                                ca + "/ca.pem", "-rev", "-quiet"},
                               port, folder + "/s_server.log");
}

bool StartScriptedRelay(SimProcess& process, const std::string& kind, uint16_t port, int connections)
{
    if (!process.StartSimulator({SimProcess::Python(), SimProcess::Simulator("scriptproxy.py")}))
        return false;
    Json::Value command;
    command["cmd"] = "script";
    for (int i = 0; i < connections; ++i) {
        Json::Value steps(Json::arrayValue);
        if (kind == "socks4a") {
            steps.append(Json::Value(Json::objectValue))["read_socks4"] = 1;
            steps.append(Json::Value(Json::objectValue))["send"] = "005a000000000000";
        } else {
            // An HTTP proxy whose reply arrives in pieces.
            steps.append(Json::Value(Json::objectValue))["read_http"] = 1;
            steps.append(Json::Value(Json::objectValue))["send"] = "485454502f312e3120";        // "HTTP/1.1 "
            steps.append(Json::Value(Json::objectValue))["sleep"] = 20;
            steps.append(Json::Value(Json::objectValue))["send"] = "323030204f4b0d0a";          // "200 OK\r\n"
            steps.append(Json::Value(Json::objectValue))["sleep"] = 20;
            steps.append(Json::Value(Json::objectValue))["send"] = "0d0a";
        }
        steps.append(Json::Value(Json::objectValue))["relay"] = "127.0.0.1:" + std::to_string(port);
        command["connections"].append(steps);
    }
    return process.Call(command)["ok"].asBool();
}

} }
