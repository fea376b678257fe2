#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace control_test {

// Strict JSON text to a value; a typo in a test's literal fails the test.
inline Json::Value J(const std::string& text)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        ADD_FAILURE() << "bad JSON literal: " << text << ": " << errors;
    return value;
}

inline std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// A folder that is removed with everything in it when the object goes.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/corvanti-control-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            ADD_FAILURE() << "mkdtemp failed";
        m_path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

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

// Runs body in a child process as an ordinary user: the root check of the paths and the
// file permissions then behave as for a user. When the tests run as root, the child takes the
// unprivileged id and the folder is given to it; body's failures are reported by the child and
// make it exit non-zero. A child that hangs is killed after the time limit.
inline void RunAsUser(const std::string& ownFolder, const std::function<void()>& body, int limitSeconds = 60)
{
    const bool root = ::geteuid() == 0;
    if (root) {
        const std::string command = "chown -R " + std::to_string(unprivilegedId) + ":" +
                                    std::to_string(unprivilegedId) + " '" + ownFolder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (::setgid(unprivilegedId) != 0 || ::setuid(unprivilegedId) != 0))
            ::_exit(3);
        body();
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "child timed out";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reported failures (see its output above)";
}

}
