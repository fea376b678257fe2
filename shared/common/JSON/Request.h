#pragma once

#include "JSON/Connection.h"

#include <boost/date_time/posix_time/ptime.hpp>
#include <json/value.h>

#include <memory>
#include <string>

namespace corvanti { namespace JSON {

// One tagged request of the connection and the callbacks waiting for its reply.
struct Request
{
    typedef std::shared_ptr<Request> Ptr;

    explicit Request(const Json::Value& message);

    std::string tag;
    Json::Value request;             // the message as sent, with its "tag"
    boost::posix_time::ptime time;   // UTC; not-a-date-time until stored, refreshed by each ACK
    Connection::OnAck onAck;
    Connection::OnResult onResult;
    Connection::OnFailure onFailure;
};

} }
