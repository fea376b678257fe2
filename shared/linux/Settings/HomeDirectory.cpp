/*
 * Reads HOME at each call, with empty text for an unset variable.
 */
#include "Settings/HomeDirectory.h"

#include <cstdlib>

namespace corvanti { namespace Settings {

std::string ExpandHome()
{
    const char* home = std::getenv("HOME");
    return home ? std::string(home) : std::string();
}

} }
