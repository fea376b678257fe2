/*
 * Loads the information dictionary from the resource folder's file or from the text built in, and
 * leaves the choice between the two to the caller.
 */
#include "Platform/InfoDictionary.h"

#include "Platform/JsonObjectFile.h"
#include "Platform/ResourceFolder.h"

#include <cstdio>
#include <string>

namespace corvanti { namespace Platform {

namespace {
constexpr std::size_t kMaxInfoBytes = 1 << 20;
}

bool LoadBundleInfo(Json::Value& out)
{
    std::string folder = ResourceFolder();
    if (folder.empty())
        return false;
    std::string path = folder + "Info.json";
    std::string problem;
    JsonFileState state = ReadJsonObjectFile(path, kMaxInfoBytes, out, problem);
    // A missing file shows only in the return value; a file that exists but cannot be used is also
    // printed.
    if (state == JsonFileState::Unusable)
        std::fprintf(stderr, "platform: %s: %s\n", path.c_str(), problem.c_str());
    return state == JsonFileState::Loaded;
}

bool LoadEmbeddedInfo(Json::Value& out)
{
    std::string problem;
    if (ParseJsonObject(kEmbeddedInfoJson, out, problem))
        return true;
    std::fprintf(stderr, "platform: embedded information dictionary: %s\n", problem.c_str());
    return false;
}

} }
