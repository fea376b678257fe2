/*
 * Rebuilds answers and node objects of the local service in the application's vocabulary, as a new
 * value that is returned. Both entry points wrap the input in a RootMapper, copy members through
 * it and release the result as the last step. A node is walked from the top down: its own members,
 * then the devices, and for each device the USB or COM details, the connection and the invites.
 * Each level works through a Mapper that ties one place in the source to one in the destination;
 * only the root owns what it writes, so it must outlive the others.
 */
#include "OldFormat.h"

#include "ControlProtocol.h"
#include "Mapper.h"
#include "ValueTables.h"

#include "JSON/ValueText.h"
#include "Protocol/ProtocolV3.h"

namespace corvanti { namespace control {

namespace p = control_protocol::param;
namespace v = control_protocol::value;
namespace meta = protocolv3::node::meta;
namespace param = protocolv3::daemon::param;
namespace obj = protocolv3::daemon::obj;
namespace wire = protocolv3::daemon::value;

namespace {

const Json::Value& EmptyObject()
{
    // Built on the first call and shared from then on, as the starting value that map_opt_child
    // gives to a nested object.
    static const Json::Value empty(Json::objectValue);
    return empty;
}

void ConvertUsbInfo(Mapper& usb)
{
    // Class, subclass and protocol come as one triple; an element that is not an integer is
    // left out on its own.
    const Json::Value& cls = usb.get(obj::usb_info::cls);
    // An array of any other length writes none of the three. With [8, "x", 80] the class 8 and the
    // protocol 80 are written and the subclass is left out; isInt comes first because asInt throws
    // on such a text.
    if (cls.isArray() && cls.size() == 3) {
        const char* const keys[3] = {p::usbclass, p::sub_class, p::protocol};
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            if (cls[i].isInt())
                usb.set(keys[i], Json::Value(cls[i].asInt()));
        }
    }
    usb.copy(p::id_vendor, obj::usb_info::vid);
    usb.copy(p::id_product, obj::usb_info::pid);
    usb.copy(p::id_revision, obj::usb_info::rev);
    usb.copy(p::usb_port, obj::usb_info::port);
}

void ConvertConnection(Mapper& conn)
{
    static const JsonBools redirector_bools = false_true_pair(Json::Value(""), Json::Value("1"));
    conn.copy(p::id_connection, obj::conn_info::conn_id);
    conn.copy(p::id_comp_server, obj::conn_info::node_id_server);
    conn.copy(p::id_comp_client, obj::conn_info::node_id_client);
    conn.copy(p::email_client, obj::conn_info::email_client);
    conn.copy_bool(p::reconnect, obj::conn_info::restore, old_bools);
    conn.copy(p::compress, obj::conn_info::compression, map_new_compression);
    conn.copy(p::status, obj::conn_info::status, map_new_connection_status);
    // One link value fills two members: udp sets is_udp to "true", redirector sets id_redirector
    // to "1", and in both cases the other member gets the false value of its pair.
    conn.copy_equal(p::is_udp, obj::conn_info::link, wire::conn_info::link::udp, old_bools);
    conn.copy_equal(p::id_redirector, obj::conn_info::link, wire::conn_info::link::redirector, redirector_bools);
}

// A device shows as "shared" when its connection is established, whatever its own state.
bool IsSharedConnection(const Json::Value& conn)
{
    Mapper c(&conn, nullptr);
    return c.has(obj::conn_info::conn_id)
        && c.get(obj::conn_info::status).isString()
        && JSON::AnyValueText(c.get(obj::conn_info::status)) == wire::conn_info::status::shared;
}

void ConvertInvites(Mapper& device)
{
    // The invites come as an array or as an object of invites; elements that are not
    // objects cannot be invites and are skipped.
    const Json::Value& invites = device.get(obj::device::invites);
    if (!invites.isArray() && !invites.isObject())
        return;
    // Created before the loop, so an empty list of invites still gives an empty array, while a
    // missing one has returned above and gives no member.
    Mapper list = device.map_child(p::invites, obj::device::invites, Json::Value(Json::arrayValue));
    for (const Json::Value& element : invites) {
        if (!element.isObject())
            continue;
        Mapper invite = list.add_array_item(element);
        invite.copy(p::id_invite, param::invite_id);
        invite.copy(p::email, obj::invite::to_user);
        invite.copy(p::status, obj::invite::status, map_new_invite_status);
    }
}

void ConvertDevice(Mapper& device, const std::string& deviceId)
{
    // The question asked is whether the device is locked, so false stands for allow and true for
    // deny. A locked device thus gets access deny, although map_new_device_status shows it as
    // online.
    static const JsonBools access_bools = false_true_pair(Json::Value(v::allow), Json::Value(v::deny));

    device.set(p::id_device, Json::Value(deviceId));
    device.copy_equal(p::access, obj::device::status, wire::device::status::locked, access_bools);
    if (IsSharedConnection(device.get(obj::device::conn_info)))
        device.set(p::status, Json::Value(v::status_shared));
    else
        device.copy(p::status, obj::device::status, map_new_device_status);

    // Reads from dev_info but writes into the device's own object, so description, name and kind
    // end up beside id_device and not one level down. Without dev_info the source is null and
    // these members are left out.
    Mapper info(&device.get(obj::device::dev_info), device.destination());
    info.copy(p::description, obj::dev_info::nick);
    info.copy(p::name, obj::dev_info::name);
    info.copy(p::kind, obj::dev_info::kind, map_new_device_kind);
    if (std::optional<Mapper> usb = info.map_opt_child(p::usb_info, obj::dev_info::usb_info, EmptyObject()))
        ConvertUsbInfo(*usb);
    if (std::optional<Mapper> com = info.map_opt_child(p::com_info, obj::dev_info::com_info, EmptyObject()))
        com->copy(p::original_name, obj::com_info::original_name);

    if (std::optional<Mapper> conn = device.map_opt_child(p::connect_info, obj::device::conn_info, EmptyObject()))
        ConvertConnection(*conn);
    ConvertInvites(device);
}

}

Json::Value OldFormatResponse(const Json::Value& answer)
{
    RootMapper root(answer);
    root.copy(p::command, meta::command);
    root.copy(p::tag, meta::tag);
    root.copy(p::error, meta::error);
    root.copy(p::id_connection, obj::conn_info::conn_id);
    root.copy(p::id_invite, param::invite_id);
    root.copy(p::id_comp, param::node_id);
    return root.release();
}

Json::Value OldFormatNodeInfo(const Json::Value& node)
{
    static const JsonBools eip_bools = false_true_pair(Json::Value(v::none), Json::Value(v::confirmed));

    RootMapper root(node);
    root.copy(p::id_comp, param::node_id);
    root.copy(p::comp_name, param::name);
    root.copy(p::status, obj::node_info::status, map_new_node_status);
    root.copy_bool(p::external_ip, obj::node_info::eip, eip_bools);
    root.copy(p::email, param::email);

    // Written even when the node has no devices: the source is then null, the loop does not run
    // and the result holds an empty array.
    Mapper devices = root.map_child(p::devices, obj::node::devices, Json::Value(Json::arrayValue));
    const Json::Value& devs = devices.source();
    if (devs.isObject()) {
        // The source keys its devices by id while the application gets a list, so the key becomes
        // id_device: {"d1": {...}} turns into one item with id_device "d1".
        for (Json::Value::const_iterator it = devs.begin(); it != devs.end(); ++it) {
            Mapper device = devices.add_array_item(*it);
            ConvertDevice(device, it.name());
        }
    }
    return root.release();
}

} }
