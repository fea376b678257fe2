/*
 * Gives a test its own folder and temporary environment changes, both undone by destructors. A
 * folder that cannot be made throws, while a failed removal is ignored.
 */
#include "ScratchFolder.h"

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace corvanti { namespace test {

ScratchFolder::ScratchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR means /tmp. mkdtemp replaces the X's in place, so pattern ends up
    // as the real path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvanti-test-XXXXXX";
    if (!::mkdtemp(&pattern[0]))
        throw std::runtime_error("cannot make a scratch folder from " + pattern);
    m_path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    boost::system::error_code ignored;
    boost::filesystem::remove_all(m_path, ignored);
}

std::string ScratchFolder::operator/(const std::string& relative) const
{
    return m_path + "/" + relative;
}

bool ScratchFolder::WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffer, so a late write error still shows in the state tested next.
    out.close();
    return static_cast<bool>(out);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name)
{
    const char* old = std::getenv(name);
    // Tells a variable that was unset from one that was empty, as m_old is empty for both.
    m_hadOld = old != nullptr;
    if (old)
        m_old = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadOld)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} }
