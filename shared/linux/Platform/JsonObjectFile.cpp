/*
 * Reads a file into memory under a size limit and accepts it only if it holds a single JSON
 * object. A failure becomes a return value, with a text in problem unless the file is missing, and
 * out changes only on success.
 */
#include "Platform/JsonObjectFile.h"

#include <json/reader.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace corvanti { namespace Platform {

bool ParseJsonObject(const std::string& text, Json::Value& out, std::string& problem)
{
    Json::CharReaderBuilder builder;
    // "{} x" is refused for the text after the object. A repeated key is accepted, and its later
    // value wins.
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    bool parsed = false;
    try {
        // The reader throws instead of failing when nesting exceeds its stack limit.
        parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
    }
    if (!parsed) {
        problem = "not JSON: " + errors;
        // The reader ends its messages with a line break, which would otherwise land in the middle
        // of the caller's report.
        while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' '))
            problem.pop_back();
        return false;
    }
    if (!value.isObject()) {
        problem = "not a JSON object";
        return false;
    }
    out.swap(value);
    return true;
}

JsonFileState ReadJsonObjectFile(const std::string& path, std::size_t maxBytes, Json::Value& out,
                                 std::string& problem)
{
    // O_NONBLOCK so that a FIFO in its place cannot stall the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR means that a folder in the path is a plain file, so the file cannot exist
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            return JsonFileState::Missing;
        problem = std::string("cannot open: ") + std::strerror(errno);
        return JsonFileState::Unusable;
    }
    struct stat st;
    // Asked of the open descriptor, so the file judged here is the one read below, even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        problem = "not a regular file";
        return JsonFileState::Unusable;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            return JsonFileState::Unusable;
        }
        if (n == 0)
            break;
        // Tested before appending, so text never grows past the limit; a file of exactly maxBytes
        // passes.
        if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
            ::close(fd);
            problem = "larger than " + std::to_string(maxBytes) + " bytes";
            return JsonFileState::Unusable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ParseJsonObject(text, out, problem) ? JsonFileState::Loaded : JsonFileState::Unusable;
}

} }
