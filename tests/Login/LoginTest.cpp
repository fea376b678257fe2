// The login sequence through the C interface, against the local-service and web-service
// simulators.

#include "Core/WorkLoop.h"
#include "DllController.h"
#include "DllCore.h"
#include "GlobalSettingsFile.h"
#include "JsonFromText.h"
#include "LibraryHarness.h"
#include "LogCapture.h"
#include "LoginFsm.h"
#include "Settings/Network.h"
#include "corvanti.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace corvanti;
using corvanti::testing::GlobalSettingsFile;
using corvanti::testing::LibraryHarness;
using corvanti::testing::LogCapture;

namespace {

const char* const kEmail = "user@example.com";
// ExpectNoPassword searches for this exact text, so it must not turn up in a log entry or event
// for another reason.
const char* const kPassword = "Pa55-w0rd!Secret";

// Reduces the recorded forms to their "@path" values in order, so that a whole request sequence
// can be compared with one vector. Without forms the vector is empty.
std::vector<std::string> Paths(const Json::Value& forms)
{
    std::vector<std::string> paths;
    for (const Json::Value& form : forms)
        paths.push_back(form["@path"].asString());
    return paths;
}

Json::Value SimCommand(const std::string& cmd)
{
    Json::Value command;
    command["cmd"] = cmd;
    return command;
}

class Login : public ::testing::Test
{
protected:
    // Some tests shorten the header timeout in the settings file, which is shared by the whole
    // process. Removing the key here keeps it from reaching the next test, even when a fatal
    // assertion ends a test early.
    void TearDown() override
    {
        GlobalSettingsFile::Instance().Remove(Settings::Network::Key::https_header_timeout_ms);
    }

    // A library linked to both simulators, asked for a login of hid.
    void Ready(LibraryHarness& harness, const std::string& hid = "hid-1")
    {
        // Both simulators are up before Init. A fatal assertion in this helper returns only from
        // the helper, so the calling test goes on and fails at its own checks.
        ASSERT_TRUE(harness.StartLocalService());
        ASSERT_TRUE(harness.StartWebService());
        harness.Init();
        ASSERT_TRUE(harness.RequestLogin(hid));
    }

    // The login's "command_result" event.
    Json::Value LoginAndWait(LibraryHarness& harness, int timeout = -1)
    {
        const int id = CV_LoginComputerAsync(kEmail, kPassword, timeout);
        // A fatal assertion needs a function returning void, hence EXPECT here and the explicit
        // return below. Refused logins have the id 0 and no event to wait for; the members of the
        // null value returned then read as null.
        EXPECT_GT(id, 0);
        if (id <= 0)
            return Json::Value();
        const Json::Value event = harness.WaitCommandResult(id, 90);
        EXPECT_TRUE(event.isObject()) << "no result for the login";
        return event;
    }

    // The search covers the log entries since mark and the event texts the harness holds, so mark
    // has to be taken before the login whose traces are to be searched.
    static void ExpectNoPassword(LibraryHarness& harness, size_t mark)
    {
        for (const LogCapture::Entry& entry : LogCapture::Instance().Since(mark))
            EXPECT_EQ(entry.text.find(kPassword), std::string::npos) << entry.name << ": " << entry.text;
        for (const std::string& text : harness.EventTexts())
            EXPECT_EQ(text.find(kPassword), std::string::npos) << text;
    }
};

TEST_F(Login, Succeeds)
{
    LibraryHarness harness;
    Ready(harness, "hid-ok");
    const size_t mark = LogCapture::Instance().Mark();
    // Taken before the login, so that the wait for "set_certificate" further down looks only at
    // requests recorded from here on.
    const int since = harness.Local().RecordCount();
    const Json::Value event = LoginAndWait(harness);

    EXPECT_EQ(event["status"].asString(), "finished");
    // The parameters are compared as a whole: an extra member, such as the password, would fail
    // the test.
    EXPECT_EQ(event["parameters"], JsonFromText(R"({"command":"LoginComputer","email":"user@example.com","timeout":-1})"));
    const Json::Value result = event["result"];
    EXPECT_EQ(result["error"].asString(), "OK");
    EXPECT_EQ(result["http_status_code"].asUInt(), 200u);
    EXPECT_EQ(result["comp_name"].asString(), "sim-host");
    EXPECT_EQ(result["user_email"].asString(), kEmail);
    // The login uses up the certificate and the time stamp itself; neither may appear in the
    // result given to the caller.
    EXPECT_FALSE(result.isMember("certificate"));
    EXPECT_FALSE(result.isMember("timestamp"));

    const Json::Value forms = harness.WebForms(1);
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["@path"].asString(), "/nodes/add");
    EXPECT_EQ(forms[0]["@problems"].size(), 0u) << forms[0]["@problems"];
    EXPECT_EQ(forms[0]["email"].asString(), kEmail);
    EXPECT_EQ(forms[0]["password"].asString(), kPassword);
    EXPECT_EQ(forms[0]["platform"].asString(), "OSX");
    // Name, hardware id and certificate request come from the local service's login request. The
    // caller of CV_LoginComputerAsync supplies just the e-mail, the password and the timeout.
    EXPECT_EQ(forms[0]["name"].asString(), "sim-host");
    EXPECT_EQ(forms[0]["hid"].asString(), "hid-ok");
    EXPECT_EQ(forms[0]["csr"].asString(), LibraryHarness::CertificateRequest());

    const Json::Value request = harness.Local().WaitForRequest("set_certificate", 5, since);
    ASSERT_TRUE(request.isObject());
    EXPECT_EQ(request["message"]["email"].asString(), kEmail);
    EXPECT_NE(request["message"]["certificate"].asString().find("BEGIN CERTIFICATE"), std::string::npos);
    ExpectNoPassword(harness, mark);
}

// One login of the table: how the two simulators are prepared, and the error and the request
// sequence that must come out of it.
struct Row
{
    const char* name;
    // A JSON array of which each connection takes one entry. Once it is used up the service
    // answers normally, so "[]" scripts nothing.
    const char* actions;      // the web service's answers, in order
    const char* error;        // the result's "error"
    // A connection closed at accept never becomes a request and is missing here: three such errors
    // and then a success leave {A}, four errors leave an empty list.
    std::vector<std::string> paths;  // the requests the web service received
    const char* nodeCert;     // the variant of the issued certificate
    // Negative when the web service is behind. With an expired certificate, 3600 still gives
    // "bad_certificate", while 7200 and -7200 give "wrong_local_time". Time passing before the
    // check narrows a lead but widens a lag, so a value exactly on the limit is steady only for a
    // clock ahead.
    int skew;                 // seconds by which the web service's clock is ahead
    // The simulator then turns down the first add by itself, which gives {A, D, A} without a
    // script.
    bool registered;          // the hardware id is registered before the login
    const char* setCertificate;  // the local service's answer to "set_certificate"
};

// The two paths must stay above kRows. Objects of one source file are initialized in the order of
// their definitions, and the rows copy these strings into their vectors.
const std::string A = "/nodes/add";
const std::string D = "/nodes/delete";

// The rows pin down when the login goes on. A connection error on an add is tried again up to
// three times; NODE_EXISTS leads to a deletion and a new add, also up to three times, which makes
// four adds and three deletions at most. A connection error or a refusal on the deletion ends the
// login at once, as does any other error shown here.
const Row kRows[] = {
    {"three connection errors, then OK", R"([{"kind":"close_at_accept"},{"kind":"close_at_accept"},{"kind":"close_at_accept"}])",
     "OK", {A}, "good", 0, false, "OK"},
    {"four connection errors",
     R"([{"kind":"close_at_accept"},{"kind":"close_at_accept"},{"kind":"close_at_accept"},{"kind":"close_at_accept"}])",
     "http_connection_error", {}, "good", 0, false, "OK"},
    {"registered: deleted, then added", "[]", "OK", {A, D, A}, "good", 0, true, "OK"},
    {"still registered after three deletions",
     R"([{"kind":"status","status":"NODE_EXISTS"},{"kind":"normal"},{"kind":"status","status":"NODE_EXISTS"},
         {"kind":"normal"},{"kind":"status","status":"NODE_EXISTS"},{"kind":"normal"},
         {"kind":"status","status":"NODE_EXISTS"}])",
     "NODE_EXISTS", {A, D, A, D, A, D, A}, "good", 0, false, "OK"},
    {"deletion refused", R"([{"kind":"status","status":"NODE_EXISTS"},{"kind":"status","status":"PERMISSION_DENIED"}])",
     "PERMISSION_DENIED", {A, D}, "good", 0, false, "OK"},
    {"deletion without reply", R"([{"kind":"status","status":"NODE_EXISTS"},{"kind":"close"}])",
     "http_connection_error", {A, D}, "good", 0, false, "OK"},
    {"the service's verdict", R"([{"kind":"status","status":"WRONG_PASSWORD"}])", "WRONG_PASSWORD", {A}, "good", 0,
     false, "OK"},
    {"503", R"([{"kind":"http","code":503,"body":"busy"}])", "http_status_error", {A}, "good", 0, false, "OK"},
    {"html", R"([{"kind":"html"}])", "http_nojson_response", {A}, "good", 0, false, "OK"},
    {"answer without outcome", R"([{"kind":"json","body":{"comp_name":"x"}}])", "ERROR", {A}, "good", 0, false, "OK"},
    {"OK without a certificate", R"([{"kind":"status","status":"OK"}])", "bad_certificate", {A}, "good", 0, false, "OK"},
    {"expired certificate, clocks agree", "[]", "bad_certificate", {A}, "expired", 0, false, "OK"},
    {"expired certificate, server an hour ahead", "[]", "bad_certificate", {A}, "expired", 3600, false, "OK"},
    {"expired certificate, server two hours ahead", "[]", "wrong_local_time", {A}, "expired", 7200, false, "OK"},
    {"expired certificate, server two hours behind", "[]", "wrong_local_time", {A}, "expired", -7200, false, "OK"},
    {"certificate of another authority", "[]", "bad_certificate", {A}, "otherca", 0, false, "OK"},
    {"the local service refuses the certificate", "[]", "CERT_REFUSED", {A}, "good", 0, false, "CERT_REFUSED"},
};

TEST_F(Login, Table)
{
    int row_number = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        const std::string hid = "hid-row-" + std::to_string(++row_number);
        // Each row gets a new library and new simulators, so that retry counts, registered nodes
        // and leftover script entries of one row cannot reach the next.
        LibraryHarness harness;
        ASSERT_TRUE(harness.StartLocalService());
        ASSERT_TRUE(harness.StartWebService("good", row.skew));
        Json::Value set = SimCommand("set");
        set["node_cert"] = row.nodeCert;
        if (row.registered)
            set["add_nodes"].append(hid);
        ASSERT_TRUE(harness.Web().Call(set)["ok"].asBool());
        ASSERT_TRUE(harness.Web().Script(JsonFromText(row.actions)));
        // Nothing is scripted for "OK", because the simulator accepts a certificate without being
        // told to.
        if (std::string(row.setCertificate) != "OK") {
            Json::Value script;
            script["cmd"] = "set_certificate";
            script["err"] = row.setCertificate;
            ASSERT_TRUE(harness.Local().Call("script", script)["ok"].asBool());
        }
        harness.Init();
        ASSERT_TRUE(harness.RequestLogin(hid));
        // The log capture is shared by all rows; the mark limits the password search to this row's
        // login.
        const size_t mark = LogCapture::Instance().Mark();

        const Json::Value event = LoginAndWait(harness);
        EXPECT_EQ(event["status"].asString(), "finished");
        const Json::Value result = event["result"];
        EXPECT_EQ(result["error"].asString(), row.error) << result;
        EXPECT_FALSE(result.isMember("certificate"));
        EXPECT_FALSE(result.isMember("timestamp"));

        // Waits for the expected number of forms. Comparing the complete list then also shows a
        // surplus request or a wrong order, not just a missing one.
        const Json::Value forms = harness.WebForms(static_cast<int>(row.paths.size()), 5);
        EXPECT_EQ(Paths(forms), row.paths);
        for (const Json::Value& form : forms) {
            EXPECT_EQ(form["@problems"].size(), 0u) << form;
            // Deletions are checked as well as adds: both must name the hardware id of this row's
            // login request.
            EXPECT_EQ(form["hid"].asString(), hid);
        }
        ExpectNoPassword(harness, mark);
    }
}

TEST_F(Login, ConnectionErrorsAreCountedOverTheWholeLogin)
{
    // Two errors, a deletion, two more: the fourth error ends the login.
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    ASSERT_TRUE(harness.StartWebService());
    // If the deletion reset the count, the last two errors would be numbers one and two, the
    // script would be used up and the next add would succeed. Counted over the login they are
    // numbers three and four.
    ASSERT_TRUE(harness.Web().Script(JsonFromText(R"([{"kind":"close_at_accept"},{"kind":"close_at_accept"},
        {"kind":"status","status":"NODE_EXISTS"},{"kind":"normal"},{"kind":"close_at_accept"},{"kind":"close_at_accept"}])")));
    harness.Init();
    ASSERT_TRUE(harness.RequestLogin("hid-count"));
    const size_t mark = LogCapture::Instance().Mark();
    const Json::Value event = LoginAndWait(harness);
    EXPECT_EQ(event["result"]["error"].asString(), "http_connection_error");
    EXPECT_FALSE(event["result"]["http_error"].asString().empty());
    // The two errors before the deletion and the two after it give four lines. Giving up is logged
    // once, after the first attempt and its three repetitions have failed.
    EXPECT_EQ(LogCapture::Instance().Count("answer on add node sub command: http_connection_error", mark), 4u);
    EXPECT_EQ(LogCapture::Instance().Count("connection error after 3 attempts.", mark), 1u);
}

// The web service's time stamp is judged against this computer's clock (fixed here) when the
// issued certificate fails its check.
TEST_F(Login, WrongLocalTimeTable)
{
    // Being constexpr, the value can be returned by the lambda given to SetClock without a
    // capture.
    constexpr time_t now = 1700000000;
    const struct
    {
        const char* name;
        // 1700003600 is 3600 seconds after the fixed clock and still within the limit; 1700003601
        // is beyond it. A stamp of zero, a missing one and one that is not a number are not judged
        // at all, although 0 is much further than an hour from the clock.
        Json::Value timestamp;  // null: none
        const char* error;
    } rows[] = {
        {"an hour ahead", "1700003600", "bad_certificate"},
        {"an hour and a second ahead", "1700003601", "wrong_local_time"},
        {"an hour behind", "1699996400", "bad_certificate"},
        {"an hour and a second behind", "1699996399", "wrong_local_time"},
        {"zero", "0", "bad_certificate"},
        {"missing", Json::Value(), "bad_certificate"},
        {"not a number", "soon", "bad_certificate"},
        {"a number with trailing text", " +1700003601 s", "wrong_local_time"},
    };
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    ASSERT_TRUE(harness.StartWebService());
    harness.Init();
    // The clock is replaced after Init, when the controller and its login sequence exist. One
    // replacement serves all the rows because the library keeps running between them.
    control::pController->GetLoginFsm()->SetClock([] { return now; });
    int row_number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(harness.RequestLogin("hid-clock-" + std::to_string(++row_number)));
        Json::Value action;
        action["kind"] = "status";
        action["status"] = "OK";
        // The text between the PEM lines is no complete certificate, so the check fails in each
        // row and the time stamp alone decides between the two errors.
        action["extra"]["certificate"] = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
        action["extra"]["comp_name"] = "box";
        // The "missing" row leaves the member out of the answer altogether instead of sending a
        // JSON null.
        if (!row.timestamp.isNull())
            action["extra"]["timestamp"] = row.timestamp;
        Json::Value actions(Json::arrayValue);
        actions.append(action);
        ASSERT_TRUE(harness.Web().Script(actions));
        const Json::Value result = LoginAndWait(harness)["result"];
        // The whole result is compared, which also rules out a leftover "certificate" or
        // "timestamp".
        EXPECT_EQ(result, JsonFromText(std::string(R"({"http_status_code":200,"comp_name":"box","error":")") + row.error + "\"}"));
    }
}

// The answer's "user_email" goes to the local service; an empty one gives way to the e-mail the
// user typed. The certificate is a real one, issued in an earlier login.
TEST_F(Login, CertificateGoesWithTheAccountsEmail)
{
    LibraryHarness harness;
    Ready(harness, "hid-mail");
    ASSERT_EQ(LoginAndWait(harness)["result"]["error"].asString(), "OK");
    // The first login serves only to obtain a certificate that passes the check; the rows below
    // send it again from scripted answers.
    const Json::Value issued = harness.Local().WaitForRequest("set_certificate", 5);
    const std::string certificate = issued["message"]["certificate"].asString();
    ASSERT_FALSE(certificate.empty());

    const struct
    {
        Json::Value userEmail;
        const char* sent;
    } rows[] = {{"", kEmail},
                {"owner@example.com", "owner@example.com"},
                // A member of the wrong kind is missing, never its JSON text.
                {Json::Value(Json::objectValue), kEmail},
                {Json::Value(Json::arrayValue), kEmail}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.userEmail.toStyledString());
        // The hardware id is the one the certificate was issued for in the first login.
        ASSERT_TRUE(harness.RequestLogin("hid-mail"));
        Json::Value action;
        action["kind"] = "status";
        action["status"] = "OK";
        action["extra"]["certificate"] = certificate;
        action["extra"]["user_email"] = row.userEmail;
        action["extra"]["timestamp"] = "0";
        Json::Value actions(Json::arrayValue);
        actions.append(action);
        ASSERT_TRUE(harness.Web().Script(actions));
        // Counted anew in each row. The local service has already recorded the "set_certificate"
        // of the earlier logins, and the wait below must not be satisfied by one of those.
        const int since = harness.Local().RecordCount();
        const Json::Value result = LoginAndWait(harness)["result"];
        Json::Value expected = JsonFromText(R"({"http_status_code":200,"comp_name":"sim-host","error":"OK"})");
        // The result keeps "user_email" just as the web service sent it, even when it is empty or
        // an object. Falling back to the typed e-mail affects only the message to the local
        // service.
        expected["user_email"] = row.userEmail;
        EXPECT_EQ(result, expected);
        const Json::Value request = harness.Local().WaitForRequest("set_certificate", 5, since);
        EXPECT_EQ(request["message"]["email"].asString(), row.sent);
        EXPECT_EQ(request["message"]["certificate"].asString(), certificate);
    }
}

TEST_F(Login, SetCertificateTimesOut)
{
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    ASSERT_TRUE(harness.StartWebService());
    Json::Value script;
    script["cmd"] = "set_certificate";
    // The local service takes the certificate but does not answer, so the login can end only by
    // its time limit.
    script["mode"] = "never";
    ASSERT_TRUE(harness.Local().Call("script", script)["ok"].asBool());
    harness.Init();
    ASSERT_TRUE(harness.RequestLogin("hid-slow"));
    const Json::Value event = LoginAndWait(harness, 500);
    EXPECT_EQ(event["status"].asString(), "timeout");
    // A login that runs out of time reports an empty object: neither null nor a part of the web
    // service's answer.
    EXPECT_EQ(event["result"], Json::Value(Json::objectValue));
    EXPECT_EQ(event["parameters"]["timeout"].asInt(), 500);
    // The sequence is idle again: a new login runs.
    ASSERT_TRUE(harness.Local().Call("script", [] {
        // Without clearing the script the next login would wait for its "set_certificate" answer
        // in vain too.
        Json::Value clear;
        clear["cmd"] = "set_certificate";
        clear["clear"] = true;
        return clear;
    }())["ok"].asBool());
    // No new login request is made here: the one from before the timeout still serves.
    EXPECT_EQ(LoginAndWait(harness)["result"]["error"].asString(), "OK");
}

TEST_F(Login, NoLinkForTheCertificate)
{
    LibraryHarness harness;
    Ready(harness, "hid-pipe");
    // The stalled request fails after 1500 ms and the add is sent again, this time with a normal
    // answer. The certificate thus arrives when the link to the local service is already gone.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::https_header_timeout_ms, "1500");
    ASSERT_TRUE(harness.Web().ScriptOne("stall"));
    const size_t mark = LogCapture::Instance().Mark();
    const int id = CV_LoginComputerAsync(kEmail, kPassword, -1);
    ASSERT_GT(id, 0);
    // Waiting for the request proves that the login is under way before the link is cut.
    ASSERT_EQ(harness.Web().WaitRequests(1, 10).size(), 1u);
    // The link goes while the web service stalls, and stays gone.
    ASSERT_TRUE(harness.Local().Call("listen", [] {
        // Listening stops before the link is closed; in the opposite order the library could
        // connect again in between.
        Json::Value off;
        off["on"] = false;
        return off;
    }())["ok"].asBool());
    ASSERT_TRUE(harness.Local().Close("reset"));
    // The library must have noticed the loss before the web service's answer comes, or it might
    // still try to use the link.
    ASSERT_TRUE(LogCapture::Instance().WaitFor("-> EPS_disconnected", 10, mark));
    const Json::Value event = harness.WaitCommandResult(id, 60);
    EXPECT_EQ(event["result"]["error"].asString(), "pipe_error");
    // The computer name is missing although the web service accepted the node: the failure at the
    // last step replaces that answer.
    EXPECT_EQ(event["result"]["comp_name"], Json::Value());
    EXPECT_FALSE(event["result"].isMember("certificate"));
    EXPECT_EQ(LogCapture::Instance().Count("failed to set certificate in service.", mark), 1u);
}

TEST_F(Login, RefusedWithoutARequest)
{
    LibraryHarness harness;
    ASSERT_TRUE(harness.StartLocalService());
    ASSERT_TRUE(harness.StartWebService());
    harness.Init();
    EXPECT_EQ(CV_LoginComputerAsync(kEmail, kPassword, -1), 0);

    // A request without a hardware id raises nothing and starts nothing.
    Json::Value fields;
    fields["name"] = "sim-host";
    // The empty hardware id is the only thing wrong with this request; name and certificate
    // request are filled in.
    fields["hid"] = "";
    fields["csr"] = LibraryHarness::CertificateRequest();
    const std::string tag = harness.Local().SendCommand("request_login", fields);
    ASSERT_FALSE(tag.empty());
    // The answer shows that the request has been handled. Without this wait the login below could
    // be refused merely because the request had not arrived yet.
    ASSERT_TRUE(harness.Local().WaitForAnswer(tag, 5).isObject());
    EXPECT_EQ(CV_LoginComputerAsync(kEmail, kPassword, -1), 0);
    EXPECT_EQ(harness.CountNamed("login_required"), 0u);
    EXPECT_EQ(harness.Web().Requests().size(), 0u);
}

TEST_F(Login, OneLoginAtATime)
{
    LibraryHarness harness;
    Ready(harness, "hid-first");
    // Stalling the first attempt for 1500 ms leaves time for the second call and the second login
    // request while the first login is still running.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::https_header_timeout_ms, "1500");
    ASSERT_TRUE(harness.Web().ScriptOne("stall"));
    const int first = CV_LoginComputerAsync(kEmail, kPassword, -1);
    ASSERT_GT(first, 0);
    ASSERT_EQ(harness.Web().WaitRequests(1, 10).size(), 1u);
    // The call is refused at once with 0; it is not queued behind the running login.
    EXPECT_EQ(CV_LoginComputerAsync("other@example.com", "another-pw", -1), 0);

    // A new request of the local service meanwhile does not change what this login registers.
    ASSERT_TRUE(harness.RequestLogin("hid-second", "other-name"));
    const Json::Value event = harness.WaitCommandResult(first, 60);
    EXPECT_EQ(event["result"]["error"].asString(), "OK");
    EXPECT_EQ(event["result"]["comp_name"].asString(), "sim-host");
    // One login makes both forms: the stalled add ends as a connection error and is repeated. Both
    // carry the values that were current when the login started, not those of "hid-second".
    const Json::Value forms = harness.WebForms(2, 5);
    ASSERT_EQ(Paths(forms), (std::vector<std::string>{A, A}));
    for (const Json::Value& form : forms) {
        EXPECT_EQ(form["hid"].asString(), "hid-first");
        EXPECT_EQ(form["name"].asString(), "sim-host");
        EXPECT_EQ(form["email"].asString(), kEmail);
    }
    // The refused call has no event of its own.
    EXPECT_EQ(harness.CountNamed("command_result"), 1u);

    // The next login registers what the service asked for last.
    EXPECT_EQ(LoginAndWait(harness)["result"]["comp_name"].asString(), "other-name");
    // Index 2 is the third form: the first login sent two, the next one sends this.
    EXPECT_EQ(harness.WebForms(3, 5)[2]["hid"].asString(), "hid-second");
}

TEST_F(Login, ResultForAnotherStepEndsTheLogin)
{
    LibraryHarness harness;
    Ready(harness, "hid-odd");
    // The stalled add keeps the login waiting for its own step while a result with a foreign id is
    // handed in.
    GlobalSettingsFile::Instance().Set(Settings::Network::Key::https_header_timeout_ms, "1500");
    ASSERT_TRUE(harness.Web().ScriptOne("stall"));
    const int id = CV_LoginComputerAsync(kEmail, kPassword, -1);
    ASSERT_GT(id, 0);
    std::shared_ptr<control::CDllController> controller = control::pController;
    std::shared_ptr<control::CLoginFsm> fsm = controller->GetLoginFsm();
    const size_t mark = LogCapture::Instance().Mark();
    // Results are handed over on the work loop, so the false one takes the same way. The lambda
    // holds its own reference to the sequence.
    ASSERT_TRUE(controller->GetWorkLoop()->Perform([fsm] {
        Json::Value answer;
        // The answer looks like a success, but its id 999999 does not belong to the current step,
        // and that decides: the login ends with "internal_error".
        answer["error"] = "OK";
        answer["certificate"] = "C";
        fsm->SetCmdResult(999999, answer);
    }));
    const Json::Value event = harness.WaitCommandResult(id, 10);
    // Nothing of the foreign answer may get into the result, not even its certificate.
    EXPECT_EQ(event["result"], JsonFromText(R"({"error":"internal_error"})"));
    EXPECT_EQ(LogCapture::Instance().Count("internal cmd_id mismatch on cmd result (", mark), 1u);
    // Zero means that no login is running.
    EXPECT_EQ(fsm->GetLoginCommandId(), 0);

    // The stalled step's own result comes later, finds the login over and sends nothing more.
    EXPECT_TRUE(LogCapture::Instance().WaitFor("failed to re-send add node command.", 30, mark));
    EXPECT_EQ(harness.Web().Requests().size(), 1u);
    EXPECT_EQ(harness.CountNamed("command_result"), 1u);
}

TEST_F(Login, ThroughTinyproxy)
{
    LibraryHarness harness;
    corvanti::testing::SimProcess proxy;
    // The proxy is started before Ready, so it is in place when Init runs.
    ASSERT_TRUE(harness.StartTinyproxy(proxy, "bob", "0pen-sesame"));
    Ready(harness, "hid-proxy");
    const size_t mark = LogCapture::Instance().Mark();
    const Json::Value event = LoginAndWait(harness);
    EXPECT_EQ(event["result"]["error"].asString(), "OK");
    // A login that went round the proxy would also end with "OK", so the log must show that no
    // direct connection was tried.
    EXPECT_EQ(LogCapture::Instance().Count("Connecting directly", mark), 0u);
    // The proxy is stopped before its log is read, so that nothing more is added to it.
    proxy.Stop();
    std::ifstream log(harness.Folder() + "/tinyproxy.log");
    std::stringstream text;
    text << log.rdbuf();
    // CONNECT is the HTTP method that asks a proxy for a tunnel; finding it in the proxy's own log
    // proves that the request went through.
    EXPECT_NE(text.str().find("CONNECT"), std::string::npos) << text.str();
}

TEST_F(Login, PasswordLimits)
{
    LibraryHarness harness;
    Ready(harness, "hid-limits");
    const size_t mark = LogCapture::Instance().Mark();
    // 128 characters are the most a password may have; 129 are refused.
    const std::string longest(128, 'p');
    const std::string tooLong(129, 'p');
    EXPECT_EQ(CV_LoginComputerAsync(kEmail, tooLong.c_str(), -1), 0);
    EXPECT_EQ(LogCapture::Instance().Count("error: email or password is too long.", mark), 1u);
    // The refused call leaves nothing behind: the same login request still allows this login.
    const int id = CV_LoginComputerAsync(kEmail, longest.c_str(), -1);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(harness.WaitCommandResult(id).isObject());
    // The longest password must arrive whole, not cut short.
    EXPECT_EQ(harness.WebForms(1)[0]["password"].asString(), longest);
}

}
