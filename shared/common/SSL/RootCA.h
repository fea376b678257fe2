#pragma once

#include <string>

namespace corvanti { namespace SSL {

// Reads the root CA afresh: the file that the global setting "ca_file" names, or the
// built-in certificate when the setting is absent; empty (logged) when the named file is
// missing, empty or larger than 64 KiB. GetRootCA keeps the first result for the process.
std::string LoadRootCA();

} }
