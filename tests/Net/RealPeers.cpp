#include "RealPeers.h"

#include "ChildProcess.h"
#include "ScratchFolder.h"
#include "TinyproxyConfig.h"
#include "WebServiceSim.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <functional>
#include <vector>

namespace corvanti { namespace nettest {

using testing::SimProcess;

namespace {

// A free port may be taken by someone else before the program binds it: try a few.
bool StartOnFreePort(SimProcess& process, const std::function<std::vector<std::string>(uint16_t)>& argv,
                     const std::string& logFile)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint16_t port = SimProcess::FreePort();
        if (process.StartServer(argv(port), port, logFile))
            return true;
    }
    ADD_FAILURE() << argv(0)[0] << " did not start";
    return false;
}

}

bool StartMicrosocks(SimProcess& process, const std::string& folder, const std::string& user,
                     const std::string& password)
{
    return StartOnFreePort(process, [&](uint16_t port) {
        std::vector<std::string> argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
        if (!user.empty())
            argv.insert(argv.end(), {"-u", user, "-P", password});
        return argv;
    }, folder + "/microsocks.log");
}

bool StartDanted(SimProcess& process, const std::string& folder)
{
    const std::string config = folder + "/danted.conf";
    return StartOnFreePort(process, [&](uint16_t port) {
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
        return std::vector<std::string>{"/usr/sbin/danted", "-f", config, "-p", folder + "/danted.pid"};
    }, folder + "/danted.log");
}

bool StartTinyproxy(SimProcess& process, const std::string& folder, const std::string& user,
                    const std::string& password)
{
    const std::string config = folder + "/tinyproxy.conf";
    return StartOnFreePort(process, [&](uint16_t port) {
        test::ScratchFolder::WriteFile(config, testing::TinyproxyConfig(port, user, password));
        return std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config};
    }, folder + "/tinyproxy.log");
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
    return StartOnFreePort(process, [&](uint16_t port) {
        return std::vector<std::string>{"/usr/bin/openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                        "-cert", folder + "/server.pem", "-key", folder + "/server.key",
                                        "-cert_chain", ca + "/ca.pem", "-rev", "-quiet"};
    }, folder + "/s_server.log");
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
