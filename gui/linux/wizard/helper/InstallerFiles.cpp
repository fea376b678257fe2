/*
 * Turns the text of Info.json into package file names added to the caller's set. The file is
 * opened through OpenRootOwnedFileAt, so its owner and mode are checked on the same descriptor
 * that is then read to its end and parsed. A failure at any of these steps gives false and a
 * problem text that starts with the file's path.
 */
#include "InstallerFiles.h"

#include "SafePath.h"

#include <json/json.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

constexpr size_t kMaxInfoBytes = 1 << 20;

bool ReadSmallFile(int fd, std::string& text, std::string& problem)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        text.append(buffer, static_cast<size_t>(n));
        // Tested after each append, so text passes the limit by at most one buffer of 65536 bytes
        // before the read fails; exactly 1048576 bytes are still accepted.
        if (text.size() > kMaxInfoBytes) {
            problem = "larger than 1 MiB";
            return false;
        }
    }
}

} // namespace

bool ReadInstallerFiles(int resourceFolder, const std::string& resourcePath, std::set<std::string>& files, std::string& problem)
{
    const int fd = OpenRootOwnedFileAt(resourceFolder, resourcePath, "Info.json", problem);
    if (fd < 0)
        return false;
    std::string text;
    const bool read = ReadSmallFile(fd, text, problem);
    ::close(fd);
    if (!read) {
        problem = resourcePath + "/Info.json: " + problem;
        return false;
    }
    Json::Value info;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &info, &errors) || !info.isObject()) {
        problem = resourcePath + "/Info.json: not a JSON object " + errors;
        return false;
    }
    // A missing key gives a null value here, which is no object either: success, with nothing
    // added.
    const Json::Value& installers = info["Installers"];
    if (!installers.isObject())
        return true;
    for (const Json::Value& entry : installers) {
        if (entry.isObject() && entry["name"].isString() && !entry["name"].asString().empty())
            files.insert(entry["name"].asString() + ".deb");
    }
    return true;
}
