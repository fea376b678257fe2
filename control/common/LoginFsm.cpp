/*
 * Drives a login as a chain of asynchronous requests, each started by the result handler of the
 * one before. StartLoginProcess copies the stored request and the credentials and sends the
 * add-node form; SetCmdResult matches a result to the awaited step id and dispatches on m_step.
 * Adding may repeat, directly or by way of a deletion, and on success leads to the certificate
 * hand-over. Each ending goes through ClearSavedDataAndPopMetaCmdId, which zeroes
 * m_loginCommandId, so whoever receives the non-zero id makes the single report. OnLoginRequest
 * must have stored a complete request before a login can start.
 */
#include "LoginFsm.h"

#include "Commands/CCommandManager.h"
#include "Commands/MessageFields.h"
#include "ControlProtocol.h"
#include "Core/Logging.h"
#include "DllController.h"
#include "IO/Protocol.h"
#include "SSL/SSL.h"
#include "Web/LoginClock.h"
#include "Web/WebForms.h"

#include <boost/bind/bind.hpp>

#include <ctime>

namespace corvanti { namespace control {

using Core::Logging::Logger;
namespace field = IO::Protocol::JSON::field;
namespace error = IO::Protocol::JSON::error;
namespace answer = IO::Protocol::HTTPS::json;
namespace url = IO::Protocol::HTTPS::url;
namespace astatus = IO::Protocol::HTTPS::astatus;

namespace {

// Retries within one login: connection errors and deletions of a registered hardware id.
const int kMaxConnectionErrors = 3;
// Both counts are compared with ">": the first three occurrences lead to another try, the fourth
// ends the login.
const int kMaxNodeDeletions = 3;

std::string ErrorOf(const Json::Value& result)
{
    return fields::ScalarText(result, field::error);
}

// Gives -1 when there is no usable status; that equals no HTTP code, so OnAddNodeResult takes the
// path for unusable answers.
int HttpStatusOf(const Json::Value& result)
{
    if (!result.isObject())
        return -1;
    const Json::Value& status = result[field::http_status_code];
    // A web answer may carry a member of that name itself: only a plain int is a status.
    return status.isInt() ? status.asInt() : -1;
}

}

std::shared_ptr<CLoginFsm> CLoginFsm::Create(CDllController* controller)
{
    // The constructor is private, so std::make_shared cannot be used here.
    std::shared_ptr<CLoginFsm> fsm(new CLoginFsm(controller));
    // The callbacks are members of the object itself: binding a shared_ptr would make it own
    // itself and it would never be freed.
    CLoginFsm* raw = fsm.get();
    // Both run on the controller's work loop or under its stop, never after the controller.
    fsm->m_resultCallback =
        boost::bind(&CLoginFsm::SetCmdResult, raw, boost::placeholders::_1, boost::placeholders::_2);
    fsm->m_timeoutCallback = boost::bind(&CLoginFsm::SetCmdTimeout, raw, boost::placeholders::_1);
    return fsm;
}

CLoginFsm::CLoginFsm(CDllController* controller)
    : m_controller(controller)
{
}

bool CLoginFsm::OnLoginRequest(const std::string& name, const std::string& hid, const std::string& csr)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An incomplete request also replaces an earlier complete one; StartLoginProcess then refuses
    // until a complete one arrives.
    m_name = name;
    m_hid = hid;
    m_csr = csr;
    return IsRequestValidLocked();
}

bool CLoginFsm::IsRequestValid() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return IsRequestValidLocked();
}

// The caller holds m_lock. Code under the lock must use this variant, because IsRequestValid would
// lock the non-recursive mutex a second time.
bool CLoginFsm::IsRequestValidLocked() const
{
    return !m_name.empty() && !m_hid.empty() && !m_csr.empty();
}

int CLoginFsm::GetLoginCommandId() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loginCommandId;
}

void CLoginFsm::SetClock(std::function<time_t()> clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty function is allowed: OnCertificateRejected then uses the system time.
    m_clock = std::move(clock);
}

bool CLoginFsm::StartLoginProcess(const std::string& email, const std::string& password, int timeout_ms,
                                  int loginCommandId)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The test and the assignment below share one lock, so of two simultaneous calls just one
        // can claim the login.
        if (m_loginCommandId != 0) {
            log.Info("login refused: cmd#%d runs", m_loginCommandId);
            return false;
        }
        // Zero means that no login runs, so it cannot serve as a command id.
        if (!IsRequestValidLocked() || loginCommandId <= 0) {
            log.Info("login refused: the service has not asked for one");
            return false;
        }
        m_email = email;
        m_password = password;
        m_loginCommandId = loginCommandId;
        m_timeout = timeout_ms;
        // The counters restart with the login, not with each request, so retries add up over the
        // whole sequence.
        m_connectionErrors = 0;
        m_nodeExists = 0;
        m_savedAnswer = Json::Value();
        m_loginName = m_name;
        m_loginHid = m_hid;
        m_loginCsr = m_csr;
    }
    log.Info("login cmd#%d started", loginCommandId);
    if (!RunAddNodeAsync()) {
        // Frees the slot again; otherwise m_loginCommandId would stay set and block later logins.
        // Nothing is reported to the controller, as the return value tells the caller.
        ClearSavedDataAndPopMetaCmdId();
        return false;
    }
    return true;
}

bool CLoginFsm::RunAddNodeAsync()
{
    return RunWebStep(ES_add_node, url::add_node, false);
}

bool CLoginFsm::RunDeleteNodeAsync()
{
    return RunWebStep(ES_delete_node, url::delete_node, true);
}

bool CLoginFsm::RunWebStep(EStep step, const std::string& path, bool deleting)
{
    Net::HTTPS::Params form;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_loginCommandId == 0)
            return false;  // the login has ended: nothing more goes out for it
        // Built under the lock from the copies made at the start, so one form cannot mix the
        // values of two requests.
        form = deleting ? MakeDeleteNodeForm(m_email, m_password, m_loginHid)
                        : MakeAddNodeForm(m_email, m_password, m_loginName, m_loginHid, m_loginCsr);
    }
    const int stepId = m_controller->GetNextCmdId();
    {
        // Set before the request goes out: its result may come at once after it.
        std::lock_guard<std::mutex> lock(m_lock);
        m_step = step;
        m_stepId = stepId;
    }
    if (!m_controller->PerformHTTPSRequest(path, form, stepId, m_resultCallback)) {
        // The step is withdrawn because the request did not go out. Ending the login is left to
        // the caller.
        ClearStep();
        return false;
    }
    return true;
}

// Returns false without a connection or manager, after the login has ended, or when sending fails.
// OnAddNodeResult answers each with pipe_error, which goes nowhere if the login has already ended.
bool CLoginFsm::RunSetCertificateAsync(const std::string& certificate, const std::string& email)
{
    std::shared_ptr<JSON::Connection> connection = m_controller->GetConnection();
    boost::shared_ptr<CCommandManager> manager = m_controller->GetCommandManager();
    if (!connection || !manager)
        return false;
    int timeout = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_loginCommandId == 0)
            return false;
        // The caller's time-out applies to this step alone; the web requests are sent without it.
        timeout = m_timeout;
    }
    const int stepId = m_controller->GetNextCmdId();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_step = ES_set_certificate;
        m_stepId = stepId;
    }
    if (!manager->SendCommand_SetCertificate(connection, email, certificate, timeout, stepId, m_resultCallback,
                                             m_timeoutCallback)) {
        ClearStep();
        return false;
    }
    return true;
}

// Withdraws the step but keeps m_loginCommandId, so the login still counts as running until it is
// reported.
void CLoginFsm::ClearStep()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_step = ES_none;
    m_stepId = 0;
}

void CLoginFsm::SetCmdResult(int id, const Json::Value& result)
{
    int step = ES_none;
    int stepId = 0;
    {
        // Step and id are read together, then used after the lock is released, because the
        // handlers lock m_lock themselves.
        std::lock_guard<std::mutex> lock(m_lock);
        step = m_step;
        stepId = m_stepId;
    }
    // A result under an unexpected id ends a running login instead of being ignored. When none
    // runs, Report finds id 0 and passes nothing on.
    if (id != stepId) {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("internal cmd_id mismatch on cmd result (%d != %d).", stepId, id);
        ReportAddNodeError(Json::Value(), error::internal_error);
        return;
    }
    switch (step) {
    case ES_set_certificate:
        OnSetCertificateResult(result);
        break;
    case ES_delete_node:
        OnDeleteNodeResult(result);
        break;
    case ES_add_node:
        OnAddNodeResult(result);
        break;
    default: {
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("login process failed with internal error: unexpected sub state %d.", step);
        OnInternalError();
        break;
    }
    }
}

void CLoginFsm::SetCmdTimeout(int id)
{
    int step = ES_none;
    int stepId = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        step = m_step;
        stepId = m_stepId;
    }
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("login process (sub state %d) timeout.", step);
    if (id != stepId) {
        log.Info("internal cmd_id mismatch on timeout (%d != %d).", stepId, id);
        ReportAddNodeError(Json::Value(), error::internal_error);
        return;
    }
    // Taking the id first keeps a time-out and a result apart: whichever comes second gets 0 and
    // stays silent.
    const int loginId = ClearSavedDataAndPopMetaCmdId();
    if (loginId != 0)
        m_controller->SetCmdTimeout(loginId);
}

void CLoginFsm::OnInternalError()
{
    ReportAddNodeError(Json::Value(), error::internal_error);
}

// Sorts the answer in a fixed order: connection error, unusable web answer, existing node, other
// refusal, certificate checks, hand-over. Each branch either starts a further request or ends the
// login.
void CLoginFsm::OnAddNodeResult(const Json::Value& result)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    const std::string outcome = ErrorOf(result);
    const int status = HttpStatusOf(result);
    log.Info("answer on add node sub command: %s (http status %d)", outcome.c_str(), status);

    if (outcome == error::http_connection_error) {
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            count = ++m_connectionErrors;
        }
        if (count > kMaxConnectionErrors) {
            log.Info("connection error after 3 attempts.");
            Report(result);
        } else if (!RunAddNodeAsync()) {
            log.Info("failed to re-send add node command.");
            Report(result);
        }
        return;
    }

    // The error text alone does not decide: the HTTP status must be OK as well before the body is
    // taken as the service's answer.
    const bool jsonAnswer = outcome != error::http_status_error && outcome != error::http_nojson_response &&
                            status == IO::Protocol::HTTPS::http_status_code::OK;
    if (!jsonAnswer) {
        // Passed on unchanged, this answer would read as success, so its OK is replaced by an
        // error.
        if (outcome == astatus::OK)
            ReportAddNodeError(result, error::error);
        else
            Report(result);
        return;
    }

    if (outcome == astatus::NODE_EXISTS) {
        int count = 0;
        std::string hid;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            count = ++m_nodeExists;
            hid = m_loginHid;
        }
        log.Info("`add node` response: node exists (%d): hid: %s", count, hid.c_str());
        // With the limit of 3, "exists" number 1, 2 and 3 each lead to a deletion and a new add;
        // number 4 is reported.
        if (count > kMaxNodeDeletions) {
            log.Info("failed to delete node after 3 attempts.");
            Report(result);
        } else if (!RunDeleteNodeAsync()) {
            log.Info("failed to send delete node command.");
            Report(result);
        }
        return;
    }
    if (outcome != astatus::OK) {
        Report(result);  // the service's own verdict, which the application knows
        return;
    }

    const std::string certificate = fields::ScalarText(result, answer::certificate);
    if (certificate.empty()) {
        ReportAddNodeError(result, error::bad_certificate);
        return;
    }
    // Checked before the hand-over, so a certificate that fails here is not sent to the local
    // service.
    if (!SSL::ValidateIdentity(certificate, false)) {
        log.Info("https: `add node` response ok but VerifyCert failed");
        OnCertificateRejected(result);
        return;
    }

    // Must precede the send: the step's result may come at once, and OnSetCertificateResult
    // reports what is saved here.
    SaveAddNodeAnswer(result);
    std::string email = fields::ScalarText(result, answer::user_email);
    // The address in the answer takes precedence; without one, the address the login was started
    // with is used.
    if (email.empty()) {
        std::lock_guard<std::mutex> lock(m_lock);
        email = m_email;
    }
    if (!RunSetCertificateAsync(certificate, email)) {
        log.Info("failed to set certificate in service.");
        ReportAddNodeError(result, error::pipe_error);
    }
}

void CLoginFsm::OnCertificateRejected(const Json::Value& answer)
{
    // A certificate that fails only because this computer's clock is far off is not the
    // service's fault: tell the user about the clock instead.
    const int32_t serverTime = LeadingInt32(fields::ScalarText(answer, IO::Protocol::HTTPS::json::timestamp));
    std::function<time_t()> clock;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied so that the clock runs without m_lock held.
        clock = m_clock;
    }
    const int64_t now = static_cast<int64_t>(clock ? clock() : ::time(nullptr));
    // A server time of 0 counts as unknown, and the certificate is then reported as bad.
    if (serverTime != 0 && IsClockSkewed(serverTime, now))
        ReportAddNodeError(answer, error::wrong_local_time);
    else
        ReportAddNodeError(answer, error::bad_certificate);
}

// A failed deletion is not retried: even a connection error ends the login. After a success the
// add request is repeated, with m_nodeExists keeping its count.
void CLoginFsm::OnDeleteNodeResult(const Json::Value& result)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    const std::string outcome = ErrorOf(result);
    log.Info("answer on delete node sub command: %s (http status %d)", outcome.c_str(), HttpStatusOf(result));
    if (outcome != astatus::OK) {
        Report(result);
        return;
    }
    if (!RunAddNodeAsync()) {
        log.Info("failed to send add node command after delete node.");
        // A new object is needed because the deletion's own result says OK and would read as
        // success.
        Json::Value failed(Json::objectValue);
        failed[field::error] = error::error;
        Report(failed);
    }
}

void CLoginFsm::OnSetCertificateResult(const Json::Value& result)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    const std::string outcome = ErrorOf(result);
    log.Info("answer on set certificate sub command: %s", outcome.c_str());
    if (outcome != astatus::OK) {
        Report(result);
        return;
    }
    Json::Value finalResult;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The application receives the saved add-node answer rather than the local service's
        // reply. It is copied because Report clears m_savedAnswer before passing the result on.
        finalResult = m_savedAnswer.isObject() ? m_savedAnswer : result;
    }
    if (!finalResult.isObject())
        finalResult = Json::Value(Json::objectValue);
    if (!finalResult.isMember(field::error))
        finalResult[field::error] = error::ok;
    Report(finalResult);
}

void CLoginFsm::SaveAddNodeAnswer(const Json::Value& answerValue)
{
    Json::Value saved(Json::objectValue);
    if (answerValue.isObject()) {
        for (Json::Value::const_iterator it = answerValue.begin(); it != answerValue.end(); ++it) {
            const std::string name = it.name();
            // The "error" member is kept here, unlike in ReportAddNodeError, so the web service's
            // OK reaches the final report.
            if (name != answer::certificate && name != answer::timestamp)
                saved[name] = *it;
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // A name sent by the web service is kept; otherwise the name registered by this login is
    // filled in.
    if (!saved.isMember(control_protocol::param::comp_name))
        saved[control_protocol::param::comp_name] = m_loginName;
    m_savedAnswer = std::move(saved);
}

void CLoginFsm::ReportAddNodeError(const Json::Value& answerValue, const std::string& value)
{
    Json::Value result(Json::objectValue);
    // An answer that is no object, such as the null given for internal errors, leaves a result
    // with just the error.
    if (answerValue.isObject()) {
        for (Json::Value::const_iterator it = answerValue.begin(); it != answerValue.end(); ++it) {
            const std::string name = it.name();
            if (name != field::error && name != answer::certificate && name != answer::timestamp)
                result[name] = *it;
        }
    }
    result[field::error] = value;
    Report(result);
}

void CLoginFsm::Report(const Json::Value& result)
{
    // The login is ended before the controller is called, so a new one can already start while the
    // result is being delivered.
    const int loginId = ClearSavedDataAndPopMetaCmdId();
    if (loginId != 0)
        m_controller->SetCmdResult(loginId, result);
}

// Reads and zeroes the id under one lock, so two racing endings cannot both get it. The
// credentials go at the same time; the counters and the registered values stay until the next
// start overwrites them.
int CLoginFsm::ClearSavedDataAndPopMetaCmdId()
{
    std::lock_guard<std::mutex> lock(m_lock);
    const int id = m_loginCommandId;
    m_loginCommandId = 0;
    m_email.clear();
    m_password.clear();
    m_savedAnswer = Json::Value();
    return id;
}

} }
