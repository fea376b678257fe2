#pragma once

#include "ChildProcess.h"
#include "JsonFromText.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace control_test {

using TempFolder = corvanti::test::ScratchFolder;

inline std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

inline bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && ok;
}

inline bool ReadText(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, n);
    std::fclose(file);
    return true;
}

const uid_t unprivilegedId = 65534;

// Runs body in a child process as an ordinary user, so that the root check of the paths and
// the file permissions behave as for a user. When the tests run as root, the folder is given
// to the unprivileged id and the child takes it. body reports with gtest's assertions; the
// child's failures (printed by the child) fail the test here.
inline void RunAsUser(const std::string& ownFolder, const std::function<void()>& body)
{
    const bool root = ::geteuid() == 0;
    if (root) {
        const std::string command = "chown -R " + std::to_string(unprivilegedId) + ":" +
                                    std::to_string(unprivilegedId) + " '" + ownFolder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::fflush(nullptr);
    const std::string outcome = corvanti::test::RunInChild([&]() -> std::string {
        if (root && (::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0))
            return "cannot take an ordinary user's id";
        body();
        std::fflush(nullptr);
        return ::testing::Test::HasFailure() ? "failures, see above" : "";
    });
    EXPECT_EQ(outcome, "");
}

}
