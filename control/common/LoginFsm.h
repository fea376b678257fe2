#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace corvanti { namespace control {

class CDllController;

// The login sequence of this computer. The controller owns it for its whole life, hands it
// every "request_login" of the local service and starts it for the "LoginComputer" command.
class CLoginFsm
{
public:
    static std::shared_ptr<CLoginFsm> Create(CDllController* controller);

    CLoginFsm(const CLoginFsm&) = delete;
    CLoginFsm& operator=(const CLoginFsm&) = delete;

    // Stores what the local service wants registered (empty values too); true when all three
    // are present.
    bool OnLoginRequest(const std::string& name, const std::string& hid, const std::string& csr);
    bool IsRequestValid() const;

    // Starts a login for the command record loginCommandId; false when none was started.
    bool StartLoginProcess(const std::string& email, const std::string& password, int timeout_ms, int loginCommandId);

private:
    explicit CLoginFsm(CDllController* controller);

    CDllController* const m_controller;
    mutable std::mutex m_lock;
    std::string m_name;
    std::string m_hid;
    std::string m_csr;
};

} }
