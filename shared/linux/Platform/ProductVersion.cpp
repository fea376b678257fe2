/*
 * Builds the version text once per process, from the embedded dictionary or else the resource
 * folder's, and forms the user agent from it. Both version fields must be strings; otherwise the
 * version is "0" and a message is printed.
 */
#include "Platform/Platform.h"

#include "Platform/InfoDictionary.h"

#include <json/value.h>

#include <cstdio>
#include <mutex>

namespace corvanti { namespace Platform {

namespace {

// The version is read as ASCII: every other character becomes one "?".
std::string AsAscii(const std::string& text)
{
    // "1é" is the bytes 31 C3 A9: C3 gives the "?" and A9 is dropped, so the result is "1?".
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c >= 0xC0)
            out += '?'; // the lead byte of a multi-byte character; its continuation bytes are dropped
        else
            continue;
    }
    return out;
}

// A value that is not a string, such as the number 5, counts as missing. find adds no member for
// an unknown key.
const Json::Value* TextMember(const Json::Value& info, const char* key)
{
    const Json::Value* value = info.find(key, key + std::char_traits<char>::length(key));
    return value && value->isString() ? value : nullptr;
}

} // namespace

std::string ProductVersionFromInfo(const Json::Value* info)
{
    // This branch does not return, so without a dictionary both messages are printed.
    if (!info || !info->isObject()) {
        std::fputs("platform: Info.plist should be bundled or embedded into binary (to '__TEXT.__info_plist' section)\n",
                   stderr);
    } else {
        const Json::Value* shortVersion = TextMember(*info, "CFBundleShortVersionString");
        const Json::Value* build = TextMember(*info, "CFBundleVersion");
        if (shortVersion && build)
            return AsAscii(shortVersion->asString()) + "." + AsAscii(build->asString());
    }
    std::fputs("platform: Info.plist should contain both 'CFBundleVersion' and 'CFBundleShortVersionString'\n",
               stderr);
    return "0";
}

std::string GetProductVersion()
{
    static std::once_flag once;
    static std::string version;
    // Threads that call at the same time wait here until version is set; afterwards it is only
    // read and needs no lock.
    std::call_once(once, [] {
        Json::Value info;
        bool found = LoadEmbeddedInfo(info) || LoadBundleInfo(info);
        version = ProductVersionFromInfo(found ? &info : nullptr);
    });
    return version;
}

std::string UserAgentForVersion(const std::string& version)
{
    return "Corvanti/" + version + " (Macintosh; Intel Mac OS X)";
}

std::string GetUserAgent()
{
    return UserAgentForVersion(GetProductVersion());
}

} }
