/*
 * Sends an account command to the web service as an HTTPS form and turns its outcome into an
 * asynchronous command result. A caller registers a command id and posts the form; the response or
 * the error is then shaped into one JSON value and handed, on the work loop, to the callback given
 * with the request. Both outcomes meet in DeliverHTTPSResult, so the callback sees the same kind
 * of call whether the request succeeded or failed.
 */
#include "DllController.h"

#include "ControlProtocol.h"
#include "Core/Logging.h"
#include "Core/WorkLoop.h"
#include "IO/Protocol.h"
#include "Settings/Network.h"
#include "Web/WebForms.h"
#include "Web/WebResult.h"

#include <boost/bind/bind.hpp>

namespace corvanti { namespace control {

using Core::Logging::Logger;

namespace {

// A web result waits this long before it reaches its callback on the work loop.
const boost::chrono::milliseconds kDeliveryDelay(100);

const char* const kResetAllComputers = "ResetAllComputers";

}

// Returns false if the request could not be created or launched; true says nothing yet of the
// outcome, which comes through the callback. If the controller is gone by then, the weak pointer
// yields nothing and the callback is not called.
bool CDllController::PerformHTTPSRequest(const std::string& path, const Net::HTTPS::Params& params, int id,
                                         FSetCmdResult callback)
{
    boost::shared_ptr<Net::HTTPS> request =
        Net::HTTPS::POST(Settings::Network::WebHost(), Settings::Network::WebPort(), path, params);
    if (!request)
        return false;

    // A request may end long after the controller is gone (its limits run to minutes): the
    // completions hold the controller weakly and keep it only while they run.
    std::weak_ptr<CDllController> weak = m_self;
    Net::HTTPS::OnResponse onResponse = [weak, path, id, callback](unsigned int status, const std::string& body) {
        if (std::shared_ptr<CDllController> self = weak.lock())
            self->OnHTTPSResponse(path, id, callback, status, body);
    };
    Net::HTTPS::OnError onError = [weak, path, id, callback](const std::string& error) {
        if (std::shared_ptr<CDllController> self = weak.lock())
            self->OnHTTPSError(path, id, callback, error);
    };
    return request->Launch(onResponse, onError);
}

void CDllController::OnHTTPSResponse(const std::string& path, const int id, FSetCmdResult callback,
                                     unsigned int status, const std::string& body)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug("cmd#%d '%s' status: %d, response: %s", id, path.c_str(), static_cast<int>(status), body.c_str());
    DeliverHTTPSResult(id, callback, ShapeHTTPSResponse(status, body));
}

void CDllController::OnHTTPSError(const std::string& path, const int id, FSetCmdResult callback,
                                  const std::string& error)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Debug("cmd#%d '%s' error: %s", id, path.c_str(), error.c_str());
    DeliverHTTPSResult(id, callback, ShapeHTTPSError(error));
}

void CDllController::DeliverHTTPSResult(const int id, const FSetCmdResult& callback, const Json::Value& result)
{
    boost::shared_ptr<Core::WorkLoop> loop = GetWorkLoop();
    // An empty boost::function throws when called, so it is turned away here, before anything is
    // queued. The lambda below copies the callback and the result, since both references end long
    // before the delay does.
    if (!loop || callback.empty())
        return;
    // A stopped loop takes nothing: the result is dropped with it.
    loop->PerformAfter(kDeliveryDelay, [callback, id, result]() { callback(id, result); });
}

int CDllController::ResetAllNodesAsync(const std::string& email, const std::string& password, int timeout_ms)
{
    if (!GetModel())
        return 0;
    // Both refusals return 0 before a command is created, so they leave no pending id behind.
    if (!CheckEmailPasswd(email, password))
        return 0;

    const Net::HTTPS::Params form = MakeDeleteAllNodesForm(email, password);
    Json::Value fields(Json::objectValue);
    // The command's own fields get the email alone; the password travels only in the form.
    fields[control_protocol::param::email] = email;
    // The id must exist before the request starts, because the completions capture it to say which
    // command they answer.
    const int id = CreateAsyncCommand(kResetAllComputers, timeout_ms, fields);
    const bool started =
        PerformHTTPSRequest(IO::Protocol::HTTPS::url::delete_all_nodes, form, id,
                            boost::bind(&CDllController::SetCmdResult, this, boost::placeholders::_1,
                                        boost::placeholders::_2));
    return ConfirmAsyncCommandStarted(id, started);
}

} }
