#include "LoginFsm.h"

#include "Core/Logging.h"

namespace corvanti { namespace control {

using Core::Logging::Logger;

std::shared_ptr<CLoginFsm> CLoginFsm::Create(CDllController* controller)
{
    return std::shared_ptr<CLoginFsm>(new CLoginFsm(controller));
}

CLoginFsm::CLoginFsm(CDllController* controller)
    : m_controller(controller)
{
}

bool CLoginFsm::OnLoginRequest(const std::string& name, const std::string& hid, const std::string& csr)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_name = name;
    m_hid = hid;
    m_csr = csr;
    return !m_name.empty() && !m_hid.empty() && !m_csr.empty();
}

bool CLoginFsm::IsRequestValid() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_name.empty() && !m_hid.empty() && !m_csr.empty();
}

bool CLoginFsm::StartLoginProcess(const std::string& /*email*/, const std::string& /*password*/, int /*timeout_ms*/,
                                  int loginCommandId)
{
    // The web-service steps are not part of this build yet: no login is started.
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("login sequence unavailable; command %d not started", loginCommandId);
    (void)m_controller;
    return false;
}

} }
