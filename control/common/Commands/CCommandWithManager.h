#pragma once

#include "Commands/ICommand.h"

namespace corvanti { namespace control {

class CCommandManager;
class CDllModel;
class ICommandOwner;

// A request or handler that knows its manager, and through it the controller and its model.
class CCommandWithManager : public ICommand
{
public:
    explicit CCommandWithManager(CCommandManager* manager);

    // Answers a command of the local service with its "cmd", its "tag" and "err" "OK".
    void SendOkAnswer(const std::shared_ptr<JSON::Connection>& connection, const Json::Value& message);

protected:
    // Null when there is no manager or the manager has no controller.
    ICommandOwner* GetController() const;
    // Empty when there is no controller or it has no model.
    std::shared_ptr<CDllModel> GetModel() const;

    // The common outcome of a request filed under a command id: the answer in the
    // application-facing form as the command's result, or the command's time-out.
    void ReportAnswer(int commandId, const Json::Value& answer) const;
    void ReportTimeout(int commandId) const;

    CCommandManager* m_manager;
};

} }
