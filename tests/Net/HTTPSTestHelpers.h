#pragma once

#include "Net/HTTPS.h"

#include <string>
#include <thread>

namespace corvanti { namespace nettest {

// The outcome of one launched request.
struct HTTPSResult
{
    bool launched = false;
    bool finished = false;  // a callback came and the request was released afterwards
    int calls = 0;          // callbacks in all: must be 1
    bool response = false;
    unsigned int status = 0;
    std::string body;
    std::string error;
    std::string threadName;
    std::thread::id thread;
    int threadId = 0;
};

// Posts and waits for the request's callback and for the request object to be gone.
HTTPSResult PostAndWait(const std::string& host, const std::string& port, const std::string& path,
                        const Net::HTTPS::Params& params, double seconds = 30.0);

// A signed "/nodes/add" form for a fresh certificate request of the given node.
Net::HTTPS::Params AddNodeForm(const std::string& hid, const std::string& email = "user@example.com",
                               const std::string& password = "pa ss&word");
Net::HTTPS::Params DeleteAllForm(const std::string& email = "user@example.com");

} }
