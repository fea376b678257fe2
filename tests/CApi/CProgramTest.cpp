// The C program (capi_program.c, built as C against the public header) against both
// simulators: this test plays the local service's own part (node info, device list, login
// request) and checks what reached the peers.

#include "ChildProcess.h"
#include "LibraryHarness.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace corvanti;
using corvanti::testing::LibraryHarness;

namespace {

const char* const kEmail = "user@example.com";
const char* const kPassword = "C-Pr0gram-Secret";

std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line.substr(prefix.size()));
    }
    return lines;
}

std::vector<std::string> ProgramEnvironment(const std::string& home)
{
    std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin"};
    for (const char* name : {"CORVANTI_PREFERENCES_DIR", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

// The device list of the other computer, with a connection of this one to its device.
Json::Value RemoteDevices()
{
    Json::Value list;
    Json::Reader().parse(R"({
        "nid": "node-remote", "name": "remote-host", "st": "onl", "eip": true, "email": "friend@example.com",
        "devs": {
            "dev-1": {
                "st": "onl",
                "info": {"name": "Flash drive", "nick": "backup", "kind": "usb",
                         "usb": {"loc": "1-2", "cls": 8, "vid": 2385, "pid": 5734, "rev": 256}},
                "conn": {"cid": "cid-1", "nid_server": "node-remote", "nid_client": "node-local", "st": "shared",
                         "zip": "zlib", "restore": true},
                "invites": []
            }
        }})",
                         list);
    return list;
}

TEST(CProgram, EndToEnd)
{
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    ASSERT_TRUE(harness.StartWebService());
    test::ScratchFolder home;

    test::ProgramResult run;
    std::thread program([&] {
        run = test::RunProgram({CORVANTI_CAPI_PROGRAM, "online", kEmail, kPassword}, ProgramEnvironment(home.Path()),
                               170000);
    });
    // The local service's own commands, once the program has linked to it.
    const bool linked = harness.Local().WaitForConnections(1, 60);
    EXPECT_TRUE(linked);
    if (linked) {
        EXPECT_FALSE(harness.Local().SendCommand("node_info").empty());
        EXPECT_FALSE(harness.Local().SendCommand("notify_list_devs", RemoteDevices()).empty());
        Json::Value login;
        login["name"] = "c-host";
        login["hid"] = "hid-c";
        login["csr"] = LibraryHarness::CertificateRequest();
        EXPECT_FALSE(harness.Local().SendCommand("request_login", login).empty());
    }
    program.join();

    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("DONE 0"), std::string::npos) << run.out;

    // Every pulled batch is a JSON array of events; no password in any of them.
    std::set<std::string> names;
    for (const std::string& text : Lines(run.out, "EVENTS ")) {
        Json::Value batch;
        ASSERT_TRUE(Json::Reader().parse(text, batch)) << text;
        ASSERT_TRUE(batch.isArray()) << text;
        for (const Json::Value& event : batch)
            names.insert(event["event"].asString());
        EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    }
    for (const char* name : {"login_required", "status_changed", "computer_changed", "command_result", "misc_info"})
        EXPECT_TRUE(names.count(name)) << name;

    // What the local service received.
    std::set<std::string> commands;
    for (const Json::Value& record : harness.Local().Records()) {
        if (record["kind"].asString() == "request")
            commands.insert(record["message"]["cmd"].asString());
    }
    for (const char* cmd : {"get_proxy_settings", "set_certificate", "connect_remote_dev", "change_connection_parameters",
                            "disconnect_remote_dev", "forget_connection", "invite_add", "invite_del", "invite_accept",
                            "set_dev_name", "set_access_device", "set_comport_name", "node_set_name",
                            "set_proxy_settings", "node_logout"})
        EXPECT_TRUE(commands.count(cmd)) << cmd;

    // What the web service received.
    const Json::Value forms = harness.WebForms(2, 5);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0]["@path"].asString(), "/nodes/add");
    EXPECT_EQ(forms[0]["hid"].asString(), "hid-c");
    EXPECT_EQ(forms[1]["@path"].asString(), "/nodes/deleteall");
    for (const Json::Value& form : forms) {
        EXPECT_EQ(form["@problems"].size(), 0u) << form;
        EXPECT_EQ(form["password"].asString(), kPassword);
    }

    // The library's own log (the program set up none), without the password. As root it is
    // the system's log folder, shared with every other program.
    const std::string folder = ::geteuid() == 0 ? std::string("/var/log/corvanti") : home.Path() + "/.local/state/corvanti";
    std::ifstream file(folder + "/dll.log");
    std::stringstream log;
    log << file.rdbuf();
    EXPECT_NE(log.str().find("answer on set certificate sub command: OK"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find(kPassword), std::string::npos);
}

}
