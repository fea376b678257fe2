/*
 * Drives the library from a test and turns its callback into events that the test can wait for.
 * Simulators are started first and their addresses stored in the settings, then Init registers the
 * callback and enables the queue. From there the callback finds the current harness, pulls a batch
 * of events and files them in two mailboxes, one for raw text and one for parsed events. The
 * waiting methods search the event mailbox without removing anything, so a test can look at the
 * same event again.
 */
#include "LibraryHarness.h"

#include "ChildProcess.h"
#include "GlobalSettingsFile.h"
#include "LogCapture.h"
#include "Settings/Network.h"
#include "TinyproxyConfig.h"
#include "corvanti.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace corvanti { namespace testing {

// The callback takes no argument, so this pointer is its way to the harness; one harness at a time
// can receive events.
std::atomic<LibraryHarness*> LibraryHarness::s_current{ nullptr };

LibraryHarness::LibraryHarness()
{
    // The capture is the process's logging: the library then writes no log file of its own.
    LogCapture::Instance();
    WebServiceSim::UseTestCA();
    // The settings outlive a harness, so a proxy left from an earlier test is removed before this
    // one begins.
    ClearProxy();
}

LibraryHarness::~LibraryHarness()
{
    // The library ends while both simulators still run and the mailboxes still exist, because its
    // callback writes to them.
    Deinit();
    m_web.Stop();
    m_local.Stop();
    ClearProxy();
}

bool LibraryHarness::StartLocalService(const std::string& extraArgs)
{
    if (!m_local.Start(extraArgs))
        return false;
    // The port is known only once the simulator has started, and a failed start leaves the
    // settings as they were.
    GlobalSettingsFile::Instance().Set("gui_host", "127.0.0.1");
    GlobalSettingsFile::Instance().Set("gui_port", std::to_string(m_local.Port()));
    return true;
}

bool LibraryHarness::StartWebService(const std::string& serverCert, int skew)
{
    if (!m_web.Start(serverCert, skew))
        return false;
    m_web.UseAsWebService();
    return true;
}

void LibraryHarness::Init()
{
    // Set before the callback is registered, so that the first call already finds its harness.
    s_current = this;
    // Counted before the library starts, so a status event from an earlier Init of this harness
    // cannot satisfy the wait below.
    const size_t before = EventCount();
    InitCorvantiLib();
    m_initialised = true;
    EXPECT_EQ(CV_SetEventCallback(&LibraryHarness::OnEvents), 1);
    EXPECT_EQ(CV_EnableEventsQueue(1), 1);
    // The start waits for the first link check only a moment: its outcome is the first status.
    EXPECT_FALSE(WaitEventAfter(before, [](const Json::Value& event) { return event["event"] == "status_changed"; })
                     .isNull());
}

void LibraryHarness::Deinit()
{
    // Makes a second call harmless, such as the destructor's after a test has called Deinit
    // itself.
    if (!m_initialised)
        return;
    DeinitCorvantiLib();
    m_initialised = false;
    // The callback ran on the library's loop, which has ended by now.
    s_current = nullptr;
}

void LibraryHarness::OnEvents()
{
    if (LibraryHarness* harness = s_current.load())
        harness->Pull();
}

void LibraryHarness::Pull()
{
    const char* text = nullptr;
    if (CV_GetEvents(-1, &text) != 1 || !text)
        return;
    // The text is copied first because the buffer belongs to the caller and is freed on the next
    // line.
    const std::string copy(text);
    std::free(const_cast<char*>(text));
    // Kept before parsing, so a batch that turns out malformed can still be read through
    // EventTexts.
    m_texts.Push(copy);
    Json::Value batch;
    Json::Reader reader;
    if (!reader.parse(copy, batch) || !batch.isArray()) {
        ADD_FAILURE() << "events are not a JSON array: " << copy;
        return;
    }
    for (const Json::Value& event : batch)
        m_events.Push(event);
}

Json::Value LibraryHarness::WaitEvent(const std::function<bool(const Json::Value&)>& match, double seconds)
{
    if (!m_events.WaitFor(match, seconds))
        return Json::Value();
    // The wait only tells that a match exists; this second pass fetches the earliest one, so match
    // has to give the same answer when asked again.
    for (const Json::Value& event : m_events.Items()) {
        if (match(event))
            return event;
    }
    return Json::Value();
}

Json::Value LibraryHarness::WaitEventAfter(size_t after, const std::function<bool(const Json::Value&)>& match,
                                           double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(seconds * 1000));
    // The position is kept between rounds, so no event is tested twice. With after at 3 and five
    // events stored, indexes 3 and 4 are tested, then the wait is for a count of 6.
    for (size_t seen = after;;) {
        const std::vector<Json::Value> events = m_events.Items();
        for (; seen < events.size(); ++seen) {
            if (match(events[seen]))
                return events[seen];
        }
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !m_events.WaitForCount(seen + 1, left))
            return Json::Value();
    }
}

Json::Value LibraryHarness::WaitEventNamed(const std::string& name, double seconds)
{
    return WaitEvent([name](const Json::Value& event) { return event["event"].asString() == name; }, seconds);
}

Json::Value LibraryHarness::WaitCommandResult(int id, double seconds)
{
    return WaitEvent(
        [id](const Json::Value& event) {
            // The type is checked first because asInt throws on a value such as a string.
            return event["event"].asString() == "command_result" && event["id_cmd"].isInt() &&
                   event["id_cmd"].asInt() == id;
        },
        seconds);
}

const std::string& LibraryHarness::CertificateRequest()
{
    // Made once for the process, as starting Python is slow. A failed attempt is kept too: later
    // calls return the same text without reporting a failure again.
    static const std::string* csr = [] {
        test::ProgramResult made =
            test::RunProgram({SimProcess::Python(), SimProcess::Simulator("certs.py"), "csr", "sim-host"}, {}, 60000);
        if (!made.finished || made.exitCode != 0 || made.out.empty())
            ADD_FAILURE() << "no certificate request: " << made.err;
        return new std::string(made.out);
    }();
    return *csr;
}

size_t LibraryHarness::CountNamed(const std::string& name) const
{
    size_t count = 0;
    for (const Json::Value& event : m_events.Items()) {
        if (event["event"].asString() == name)
            ++count;
    }
    return count;
}

bool LibraryHarness::RequestLogin(const std::string& hid, const std::string& name)
{
    // Taken before the command is sent, so even a very quick event counts as new.
    const size_t before = CountNamed("login_required");
    Json::Value fields;
    fields["name"] = name;
    fields["hid"] = hid;
    fields["csr"] = CertificateRequest();
    // The library's side of the first link is up when Init returns; the simulator's may still be
    // finishing its handshake.
    if (!m_local.WaitForConnections(1, 30) || m_local.SendCommand("request_login", fields).empty())
        return false;
    // Only a "login_required" raised by this request counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (CountNamed("login_required") == before) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // An event of another name also ends this wait; the loop then counts again within the same
        // deadline.
        m_events.WaitForCount(m_events.Size() + 1, left);
    }
    return true;
}

Json::Value LibraryHarness::WebForms(int count, double seconds)
{
    Json::Value forms(Json::arrayValue);
    // Fields arrive as name and value pairs. When a form repeats a name, the last value wins; the
    // "@" entries hold facts about the request itself.
    for (const Json::Value& request : m_web.WaitRequests(count, seconds)) {
        Json::Value form(Json::objectValue);
        form["@path"] = request["path"];
        form["@problems"] = request["problems"];
        for (const Json::Value& field : request["form"])
            form[field[0].asString()] = field[1];
        forms.append(form);
    }
    return forms;
}

bool LibraryHarness::StartTinyproxy(SimProcess& proxy, const std::string& user, const std::string& password)
{
    // The same port goes into the configuration, the start check and the stored settings.
    const uint16_t port = SimProcess::FreePort();
    const std::string config = m_folder / "tinyproxy.conf";
    test::ScratchFolder::WriteFile(config, TinyproxyConfig(port, user, password));
    if (!proxy.StartServer({"/usr/bin/tinyproxy", "-d", "-c", config}, port, m_folder / "tinyproxy.log"))
        return false;
    // Reached only when the proxy is up, so a failed start does not point the library at a dead
    // port.
    Json::Value settings;
    settings["enabled"] = true;
    settings["type"] = "http";
    settings["host"] = "127.0.0.1";
    settings["port"] = std::to_string(port);
    settings["dns"] = true;
    Json::Value auth;
    auth["enabled"] = true;
    auth["user"] = user;
    auth["passwd"] = password;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    // Both settings are stored as text that itself contains JSON, so the objects are serialised
    // before Set puts them in the file as strings.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::proxy_settings, Json::writeString(builder, settings));
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::proxy_auth, Json::writeString(builder, auth));
    return true;
}

void LibraryHarness::ClearProxy()
{
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_settings);
    GlobalSettingsFile::Instance().Remove(Settings::Network::Key::proxy_auth);
}

} }
