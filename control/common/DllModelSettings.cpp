/*
 * Keeps the default connection parameters as a JSON object in one settings file. A read takes the
 * file's text, parses it and fills in missing built-in defaults, or returns those defaults alone
 * when there is no path, no readable file or no usable JSON. The single-value getters parse the
 * text that this read returns. A write reads the file, merges the new members in and writes the
 * whole object back, refusing when the existing content cannot be understood.
 */
#include "DllModel.h"

#include "ConfigFile.h"
#include "ControlProtocol.h"

#include "Core/Logging.h"
#include "Core/Tools.h"
#include "JSON/ValueText.h"
#include "Platform/Platform.h"
#include "Settings/Paths.h"

#include <boost/filesystem/path.hpp>
#include <json/writer.h>

#include <cerrno>

namespace corvanti { namespace control {

namespace p = control_protocol::param;
namespace v = control_protocol::value;
using corvanti::Core::Logging::Logger;

namespace {

const char* const settingsFileName = "corvanti.cfg";

// Built once, on first use. Callers share this one object through a const reference, so they must
// copy a value before changing it.
const Json::Value& BuiltInDefaults()
{
    static const Json::Value defaults = [] {
        Json::Value value(Json::objectValue);
        value[p::compress] = v::compress_bestspeed;
        value[p::reconnect] = v::value_true;
        return value;
    }();
    return defaults;
}

std::string Styled(const Json::Value& value)
{
    Json::StyledWriter writer;
    return writer.write(value);
}

// The settings member as text, or empty when the text is not an object or lacks it.
std::string SettingText(const std::string& text, const char* key)
{
    Json::Value value;
    if (!JSON::StringToValue(text, value) || !value.isObject() || !value.isMember(key))
        return std::string();
    return JSON::AnyValueText(value[key]);
}

}

std::string CDllModel::GetDllSettingsPath() const
{
    // No fallback to the current directory: the file would land wherever the process started.
    const std::string data = Settings::Paths::GetData(Platform::IsLaunchedAsRoot());
    if (data.empty())
        return std::string();
    return (boost::filesystem::path(data) / settingsFileName).string();
}

std::string CDllModel::DefaultDefaultConnectParameters() const
{
    return JSON::ValueToString(BuiltInDefaults());
}

std::string CDllModel::GetDefaultConnectParameters() const
{
    const std::string path = GetDllSettingsPath();
    std::string text;
    if (path.empty() || !CConfigFile(path).ReadFile(&text))
        return DefaultDefaultConnectParameters();

    Json::Value value;
    // JSON null passes as an object without settings and ends up with both defaults. An array, a
    // scalar or unparsable text is dropped whole.
    if (!JSON::StringToValue(text, value) || !(value.isObject() || value.isNull()))
        return DefaultDefaultConnectParameters();
    if (value.isNull())
        value = Json::Value(Json::objectValue);

    const Json::Value& defaults = BuiltInDefaults();
    for (Json::Value::const_iterator it = defaults.begin(); it != defaults.end(); ++it) {
        // Presence decides, not content: a stored value is kept even when it is null. A file
        // holding just compress keeps that value and gains reconnect in the returned text; the
        // file itself is not changed.
        if (!value.isMember(it.name()))
            value[it.name()] = *it;
    }
    return Styled(value);
}

bool CDllModel::SetDefaultConnectParameters(const std::string& json)
{
    Logger log(__PRETTY_FUNCTION__, 0);
    const std::string path = GetDllSettingsPath();
    if (path.empty()) {
        log.Error("cannot save %s: there is no usable data folder", settingsFileName);
        return false;
    }
    CConfigFile file(path);

    std::string base;
    int error = 0;
    if (!file.ReadFile(&base, &error)) {
        // Only a missing file starts from the defaults: a file that exists but cannot be read
        // holds settings that a write would silently lose.
        if (error != ENOENT) {
            log.Error("cannot read %s: %s", file.Path().c_str(), Core::Tools::Compat::strerror(error).c_str());
            return false;
        }
        base = DefaultDefaultConnectParameters();
    }

    Json::Value settings;
    if (!JSON::StringToValue(base, settings) || !settings.isObject()) {
        log.Warning("%s is damaged, not overwritten", file.Path().c_str());
        return false;
    }
    Json::Value update;
    if (!JSON::StringToValue(json, update) || !update.isObject())
        return false;

    // The merge is one level deep. With {"a": 1, "b": 2} stored and an update of {"b": 3}, the
    // result is {"a": 1, "b": 3}; a null in the update is stored as null and removes nothing.
    for (Json::Value::const_iterator it = update.begin(); it != update.end(); ++it)
        settings[it.name()] = *it;

    if (!file.WriteFile(Styled(settings), &error)) {
        log.Error("cannot write %s: %s", file.Path().c_str(), Core::Tools::Compat::strerror(error).c_str());
        return false;
    }
    return true;
}

std::string CDllModel::GetDefaultCompress() const
{
    // Missing defaults are already filled in here, so a file without this member still yields the
    // built-in value.
    return SettingText(GetDefaultConnectParameters(), p::compress);
}

std::string CDllModel::GetDefaultReconnect() const
{
    return SettingText(GetDefaultConnectParameters(), p::reconnect);
}

} }
