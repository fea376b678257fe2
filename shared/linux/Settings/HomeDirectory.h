#pragma once

#include <string>

namespace corvanti { namespace Settings {

// The expansion of "~": the HOME environment variable; empty when it is unset or empty.
std::string ExpandHome();

} }
