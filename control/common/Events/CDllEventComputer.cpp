/*
 * Reports one computer's tree as the model holds it when the event is serialised, not when it was
 * queued. GetJson copies the tree into a JSON value, while WriteJson appends the text directly; a
 * member added to one has to be added to the other.
 */
#include "Events/CDllEventComputer.h"

#include <cstring>
#include <utility>

#include "ControlProtocol.h"
#include "DllController.h"
#include "DllModel.h"
#include "Events/EventNames.h"
#include "JSON/CompactWriter.h"

namespace corvanti { namespace control {

CDllEventComputer::CDllEventComputer(const std::string& nodeId)
    : IDllEventWithId(nodeId)
{
}

std::string CDllEventComputer::GetEvent() const
{
    return event_name::computer_changed;
}

void CDllEventComputer::GetJson(CDllController& controller, Json::Value& json) const
{
    json[control_protocol::param::id_comp] = m_id;
    Json::Value tree;
    // With no model the tree stays null and takes the same path as an unfilled one.
    if (std::shared_ptr<CDllModel> model = controller.GetModel())
        tree = model->GetNodeTreeAsJsonValue(m_id);
    // This computer's tree reads null until it is filled: the application gets an object.
    json[control_protocol::param::comp_info] = tree.isNull() ? Json::Value(Json::objectValue) : std::move(tree);
}

void CDllEventComputer::WriteJson(CDllController& controller, std::string& out) const
{
    namespace param = control_protocol::param;
    const auto key = [&out](const char* name) {
        JSON::CompactWriter::AppendQuoted(name, name + std::strlen(name), out);
        out += ':';
    };
    const std::string name = GetEvent();
    // The members in the order of the compact text, which sorts them by name.
    out += '{';
    key(param::comp_info);
    std::shared_ptr<CDllModel> model = controller.GetModel();
    // A false result means nothing was appended, so the "{}" becomes the member's whole value and
    // the text stays valid JSON.
    if (!model || !model->WriteNodeTree(m_id, out))
        out += "{}";
    out += ',';
    key(param::event);
    JSON::CompactWriter::AppendQuoted(name.data(), name.data() + name.size(), out);
    out += ',';
    key(param::id_comp);
    JSON::CompactWriter::AppendQuoted(m_id.data(), m_id.data() + m_id.size(), out);
    out += '}';
}

} }
