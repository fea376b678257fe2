#pragma once

#include "SetCmdResult.h"

#include <boost/function.hpp>
#include <json/value.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace corvanti { namespace control {

class CDllController;

// The login sequence of this computer: "/nodes/add" at the web service (with "/nodes/delete"
// and a new attempt while the hardware id is still registered, and retries after connection
// errors), a check of the issued certificate, and "set_certificate" to the local service. It
// ends with exactly one report for the "LoginComputer" command: a result or a time-out.
//
// The controller owns it for its whole life and hands it every "request_login". Step results
// arrive on the work loop; a "set_certificate" time-out may also arrive on the thread that
// stops the controller. Every member is read and written under the lock, which is never held
// while a request is sent or a report made.
class CLoginFsm
{
public:
    enum EStep
    {
        ES_none = 0,
        ES_add_node = 1,
        ES_delete_node = 2,
        ES_set_certificate = 3,
    };

    static std::shared_ptr<CLoginFsm> Create(CDllController* controller);

    CLoginFsm(const CLoginFsm&) = delete;
    CLoginFsm& operator=(const CLoginFsm&) = delete;

    // Stores what the local service wants registered (empty values too); true when all three
    // are present. A login that runs keeps registering what it started with.
    bool OnLoginRequest(const std::string& name, const std::string& hid, const std::string& csr);
    bool IsRequestValid() const;

    // Starts a login for the command record loginCommandId; false when none was started (one
    // runs already, no valid request, or the first request could not be sent).
    bool StartLoginProcess(const std::string& email, const std::string& password, int timeout_ms, int loginCommandId);

    // The result of the awaited step, under its step id; on the work loop.
    void SetCmdResult(int id, const Json::Value& result);
    // The time-out of "set_certificate".
    void SetCmdTimeout(int id);

    // The login command id while a login runs, else 0.
    int GetLoginCommandId() const;
    // The clock against which the web service's time stamp is judged (tests set their own).
    void SetClock(std::function<time_t()> clock);

private:
    explicit CLoginFsm(CDllController* controller);

    bool IsRequestValidLocked() const;
    bool RunAddNodeAsync();
    bool RunDeleteNodeAsync();
    bool RunSetCertificateAsync(const std::string& certificate, const std::string& email);
    // Takes a fresh step id, records the step and sends its form; false when not sent.
    bool RunWebStep(EStep step, const std::string& path, bool deleting);
    void OnAddNodeResult(const Json::Value& result);
    void OnDeleteNodeResult(const Json::Value& result);
    void OnSetCertificateResult(const Json::Value& result);
    void OnInternalError();
    void OnCertificateRejected(const Json::Value& answer);
    // Reports the answer without "error", "certificate" and "timestamp", with error set.
    void ReportAddNodeError(const Json::Value& answer, const std::string& error);
    // Ends the login and hands result to the login command.
    void Report(const Json::Value& result);
    void SaveAddNodeAnswer(const Json::Value& answer);
    int ClearSavedDataAndPopMetaCmdId();
    void ClearStep();

    CDllController* const m_controller;
    mutable std::mutex m_lock;

    // The last "request_login".
    std::string m_name;
    std::string m_hid;
    std::string m_csr;

    int m_loginCommandId = 0;
    int m_timeout = -1;
    std::string m_email;
    std::string m_password;
    Json::Value m_savedAnswer;
    int m_step = ES_none;
    int m_stepId = 0;
    int m_connectionErrors = 0;
    int m_nodeExists = 0;

    // What the running login registers, fixed at its start: a "request_login" that comes
    // meanwhile must not send another hardware id to the later steps.
    std::string m_loginName;
    std::string m_loginHid;
    std::string m_loginCsr;

    std::function<time_t()> m_clock;

    FSetCmdResult m_resultCallback;
    boost::function<void(int)> m_timeoutCallback;
};

} }
