#include "DllModel.h"

#include "ControlProtocol.h"

#include "JSON/ValueText.h"

namespace corvanti { namespace control {

namespace p = control_protocol::param;
namespace v = control_protocol::value;

Json::Value CDllModel::UpdateBanners(const Json::Value& message)
{
    // A message that is not an object carries no banners and is a full update: every stored
    // banner is withdrawn, as when "banners" is missing.
    Json::Value banners;
    bool partial = false;
    if (message.isObject()) {
        if (message.isMember(p::banners))
            banners = message[p::banners];
        partial = message.isMember(p::partial) && JSON::AnyValueText(message[p::partial]) == v::value_true;
    }
    return partial ? MergeBanners(banners) : ResetBanners(banners);
}

Json::Value CDllModel::MergeBanners(const Json::Value& banners)
{
    Json::Value result(Json::objectValue);
    if (!banners.isObject())
        return result;
    if (!m_banners.isObject())
        m_banners = Json::Value(Json::objectValue);
    for (Json::Value::const_iterator it = banners.begin(); it != banners.end(); ++it) {
        const std::string id = it.name();
        const Json::Value* stored = m_banners.find(id.data(), id.data() + id.size());
        if ((stored ? *stored : Json::Value::nullSingleton()) == *it)
            continue;
        m_banners[id] = *it;
        result[id] = *it;
    }
    return result;
}

Json::Value CDllModel::ResetBanners(const Json::Value& banners)
{
    if (!m_banners.isObject())
        m_banners = Json::Value(Json::objectValue);

    // Every stored banner is withdrawn unless the message sends it again. A stored banner that
    // is not an object cannot carry the mark, so its withdrawal is the mark alone.
    Json::Value result(Json::objectValue);
    for (Json::Value::const_iterator it = m_banners.begin(); it != m_banners.end(); ++it) {
        Json::Value withdrawn = it->isObject() ? *it : Json::Value(Json::objectValue);
        withdrawn[p::valid_] = v::value_false;
        result[it.name()] = withdrawn;
    }

    if (!banners.isObject()) {
        m_banners = Json::Value(Json::objectValue);
        return result;
    }
    m_banners = banners;
    for (Json::Value::const_iterator it = banners.begin(); it != banners.end(); ++it)
        result[it.name()] = *it;
    return result;
}

} }
