/*
 * Finds the resources from the place of the running executable, not from a fixed path.
 */
#include "Platform/ResourceFolder.h"

#include <unistd.h>
#include <vector>

namespace corvanti { namespace Platform {

std::string ExecutablePath()
{
    std::vector<char> buffer(512);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink does not report a cut text, so a full buffer counts as cut: it is doubled and
        // the link read again, up to 65536 bytes.
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= 65536)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string ResourceFolder()
{
    std::string exe = ExecutablePath();
    std::string::size_type slash = exe.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return exe.substr(0, slash) + "/../share/corvanti/";
}

} }
