#pragma once

#include <string>

namespace corvanti { namespace test {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + relative
    std::string operator/(const std::string& relative) const;

    // Writes a whole file (made or replaced); false on failure.
    static bool WriteFile(const std::string& path, const std::string& content);

private:
    std::string m_path;
};

// Sets an environment variable (or unsets it for a null value) and puts back the old state
// when it goes away.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld;
};

} }
