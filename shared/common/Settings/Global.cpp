/*
 * Gives the whole process one settings store and forwards lookups to it. The first call reads the
 * information dictionary, settles the domain and fallback values and builds the store; later calls
 * reuse it, while the stored values are still read at each lookup.
 */
#include "Settings/Global.h"

#include "Platform/InfoDictionary.h"
#include "Platform/ResourceFolder.h"
#include "Settings/GlobalStore.h"

#include <json/value.h>

#include <memory>
#include <mutex>

namespace corvanti { namespace Settings { namespace Global {

namespace {

// A missing key, a value that is not text and a dictionary that is not an object all give an empty
// text. The object check comes first because JsonCpp does not allow indexing other kinds by key.
std::string TextOf(const Json::Value& info, const char* key)
{
    const Json::Value& value = info.isObject() ? info[key] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

// The domain and the fallback dictionary come from the resource folder's information
// dictionary, found once per process.
const GlobalStore& Store()
{
    static std::once_flag once;
    static std::unique_ptr<GlobalStore> store;
    // Threads that arrive during the first call wait for it to finish, so none can see a null
    // store.
    std::call_once(once, [] {
        Json::Value info;
        Platform::LoadBundleInfo(info);
        std::string domain = TextOf(info, "GlobalSettingsDomain");
        if (domain.empty())
            domain = TextOf(info, "CFBundleIdentifier");
        if (domain.empty()) {
            // Without an information dictionary the program's own name is its domain.
            std::string exe = Platform::ExecutablePath();
            // "/usr/bin/tool" gives "tool". Without a slash rfind returns npos, and adding 1 wraps
            // to 0, which keeps the whole text.
            domain = exe.substr(exe.rfind('/') + 1);
        }
        // The cast selects the const lookup, which returns a null value for a missing key; the
        // non-const one would insert the key.
        const Json::Value& defaults = info.isObject() ? static_cast<const Json::Value&>(info)["GlobalSettingsDefaults"]
                                                      : Json::Value::nullSingleton();
        Json::Value fallback = defaults.isObject() ? defaults : Json::Value();
        store.reset(new GlobalStore(domain, fallback));
    });
    return *store;
}

} // namespace

std::string Get(const char* key, const std::string& defaultValue)
{
    return Store().Get(key, defaultValue);
}

std::string Get(const char* key, const char* defaultValue)
{
    // Building a std::string from a null pointer is undefined, so null is turned into an empty
    // text first.
    return Store().Get(key, defaultValue ? std::string(defaultValue) : std::string());
}

std::string Domain()
{
    return Store().Domain();
}

} } }
