#pragma once

#include <string>

namespace corvanti { namespace Platform {

// The running executable's absolute path; empty when the system does not tell.
std::string ExecutablePath();

// "<folder of the executable>/../share/corvanti/"; empty when the executable is unknown.
std::string ResourceFolder();

} }
