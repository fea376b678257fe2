/*
 * Finds, checks and reads the settings file of a domain, and logs a file that cannot be used. No
 * settings are cached; the only state kept between calls is the last report, which stops the same
 * warning from following every lookup.
 */
#include "Settings/PreferencesFile.h"

#include "Core/Logging.h"
#include "Platform/JsonObjectFile.h"

#include <cstdlib>
#include <mutex>

namespace corvanti { namespace Settings { namespace PreferencesFile {

namespace {

constexpr std::size_t kMaxPreferencesBytes = 1 << 20;

// Every lookup reads the file again: tell about a broken file once, not at every lookup.
bool IsNewProblem(const std::string& report)
{
    // Only the latest report is kept, so a file whose problem changes is reported again.
    static std::mutex lock;
    static std::string lastReport;
    std::lock_guard<std::mutex> guard(lock);
    if (report == lastReport)
        return false;
    lastReport = report;
    return true;
}

} // namespace

std::string Directory()
{
    const char* dir = std::getenv("CORVANTI_PREFERENCES_DIR");
    // An empty variable counts as unset; otherwise the path would become "/<domain>.json".
    return dir && *dir ? std::string(dir) : std::string("/etc/corvanti");
}

// Uses the domain as it stands; Load checks it before calling this.
std::string PathFor(const std::string& domain)
{
    return Directory() + "/" + domain + ".json";
}

bool Load(const std::string& domain, Json::Value& out)
{
    // The domain becomes a file name; one that could leave the folder names no file.
    if (domain.empty() || domain.find('/') != std::string::npos || domain[0] == '.')
        return false;
    std::string path = PathFor(domain);
    std::string problem;
    Json::Value stored;
    switch (Platform::ReadJsonObjectFile(path, kMaxPreferencesBytes, stored, problem)) {
    case Platform::JsonFileState::Loaded:
        out.swap(stored);
        return true;
    case Platform::JsonFileState::Missing:
        return false;
    case Platform::JsonFileState::Unusable: {
        // The path is part of the report, so the same problem in another file counts as new.
        std::string report = path + ": " + problem;
        if (IsNewProblem(report)) {
            Core::Logging::Logger log(__PRETTY_FUNCTION__, 0);
            log.Warning("global settings %s; no stored values are used", report.c_str());
        }
        return false;
    }
    }
    return false;
}

} } }
