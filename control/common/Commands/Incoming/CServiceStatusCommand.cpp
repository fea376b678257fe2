/*
 * Reads the nested status object of a service message and updates the model from it: this
 * computer's online state and the two driver flags. Without a manager or model nothing is stored,
 * but the command is still acknowledged.
 */
#include "Commands/Incoming/CServiceStatusCommand.h"

#include "Commands/MessageFields.h"
#include "DllModel.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace obj = corvanti::protocolv3::daemon::obj;

void CServiceStatusCommand::OnCommand(std::shared_ptr<JSON::Connection> connection, const Json::Value& message)
{
    std::shared_ptr<CDllModel> model = GetModel();
    if (m_manager && model)
    {
        const Json::Value& status = fields::Member(message, obj::service::status);
        const Json::Value& server = fields::Member(status, obj::status::server);
        const Json::Value& ssl = fields::Member(status, obj::status::ssl);
        const Json::Value& usb = fields::Member(status, obj::status::usb);

        // Online needs both flags: connected true with logged false gives offline. If either
        // certificate flag is false, the model keeps its earlier online state.
        const bool connected = fields::Flag(server, obj::server::connected);
        const bool logged = fields::Flag(server, obj::server::logged);
        const bool certificatePresent = fields::Flag(ssl, obj::ssl::crt_exists);
        const bool certificateValid = fields::Flag(ssl, obj::ssl::crt_valid);

        // Without a usable certificate the service cannot say anything about this computer's
        // online state.
        if (certificatePresent && certificateValid)
            model->SetLocalNodeOnline(connected && logged);

        // The driver flags do not depend on the certificate, so they are updated even when the
        // online state is left alone.
        model->SetUsbDriverOk(fields::Flag(usb, obj::usb::driver_usb_ok));
        model->SetSerialDriverOk(fields::Flag(usb, obj::usb::driver_serial_ok));
    }
    SendOkAnswer(connection, message);
}

} }
