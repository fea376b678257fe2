#pragma once

#include "Commands/CCommandWithManager.h"

#include <boost/function.hpp>

#include <string>

namespace corvanti { namespace control {

// Hands the node certificate issued by the web service to the local service; its outcome goes
// to the login sequence through the two callbacks.
class CSetCertificateCommand : public CCommandWithManager
{
public:
    typedef boost::function<void(int commandId, const Json::Value& answer)> AnswerCallback;
    typedef boost::function<void(int commandId)> TimeoutCallback;

    CSetCertificateCommand(CCommandManager* manager, const std::string& email, const std::string& certificate,
                           int commandId, AnswerCallback onAnswer, TimeoutCallback onTimeout);

    Json::Value ComposeCommand(const std::string& tag) override;
    int GetDefaultTimeoutMs() override;
    void OnAnswer(std::shared_ptr<JSON::Connection> connection, const Json::Value& answer) override;
    void OnTimeout() override;

private:
    std::string m_email;
    std::string m_certificate;
    int m_commandId;
    AnswerCallback m_onAnswer;
    TimeoutCallback m_onTimeout;
};

} }
