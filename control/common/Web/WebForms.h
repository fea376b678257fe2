#pragma once

#include "Net/HTTPS.h"

#include <string>

namespace corvanti { namespace control {

// The three forms of the web service, each in its field order and already carrying
// "timestamp" and the signature "token".
Net::HTTPS::Params MakeAddNodeForm(const std::string& email, const std::string& password, const std::string& name,
                                   const std::string& hid, const std::string& csr);
Net::HTTPS::Params MakeDeleteNodeForm(const std::string& email, const std::string& password, const std::string& hid);
Net::HTTPS::Params MakeDeleteAllNodesForm(const std::string& email, const std::string& password);

} }
