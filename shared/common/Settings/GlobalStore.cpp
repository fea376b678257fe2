#include "Settings/GlobalStore.h"

#include "Settings/PreferencesFile.h"

#include <cstring>
#include <utility>

namespace corvanti { namespace Settings {

GlobalStore::GlobalStore(std::string domain, Json::Value fallback)
    : m_domain(std::move(domain)), m_fallback(std::move(fallback))
{
}

std::string GlobalStore::Get(const char* key, const std::string& defaultValue) const
{
    if (!key)
        return defaultValue;
    const char* keyEnd = key + std::strlen(key);

    // Read afresh: another process may have changed the stored values since the last lookup.
    Json::Value stored;
    const Json::Value* value = nullptr;
    if (PreferencesFile::Load(m_domain, stored))
        value = stored.find(key, keyEnd);
    if (!value && m_fallback.isObject())
        value = m_fallback.find(key, keyEnd);

    // A stored value of another kind hides the fallback's text.
    if (value && value->isString())
        return value->asString();
    return defaultValue;
}

} }
