#pragma once

#include <json/value.h>

#include <mutex>
#include <string>

namespace corvanti { namespace testing {

// The global settings of the test process: a preferences folder of its own
// (CORVANTI_PREFERENCES_DIR, set at first use) holding the file of the settings' domain.
// Every change rewrites the file; the settings re-read it at every lookup.
class GlobalSettingsFile
{
public:
    static GlobalSettingsFile& Instance();

    void Set(const std::string& key, const std::string& value);
    // A value of another kind than text (the settings then give the caller's default).
    void SetValue(const std::string& key, const Json::Value& value);
    void Remove(const std::string& key);
    // Removes every key but those in keep (an array of names).
    void Reset(const Json::Value& keep = Json::Value(Json::arrayValue));
    std::string Path() const { return m_path; }

private:
    GlobalSettingsFile();
    void Write();

    std::mutex m_lock;
    std::string m_folder;
    std::string m_path;
    Json::Value m_values{Json::objectValue};
};

} }
