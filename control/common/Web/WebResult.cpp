#include "Web/WebResult.h"

#include "Core/Logging.h"
#include "IO/Protocol.h"
#include "JSON/ValidTexts.h"

#include <json/reader.h>

#include <exception>

namespace corvanti { namespace control {

using Core::Logging::Logger;
namespace field = IO::Protocol::JSON::field;
namespace error = IO::Protocol::JSON::error;
namespace answer = IO::Protocol::HTTPS::json;

namespace {

bool ParseAnswer(const std::string& body, Json::Value& value)
{
    // The reader throws past its nesting limit: such a body is just not an answer.
    try {
        Json::Reader reader;
        return reader.parse(body, value, false);
    } catch (const std::exception&) {
        return false;
    }
}

Json::Value Shaped(unsigned int status, const std::string& body)
{
    Json::Value result(Json::objectValue);
    result[field::http_status_code] = status;
    if (status != static_cast<unsigned int>(IO::Protocol::HTTPS::http_status_code::OK)) {
        result[field::error] = error::http_status_error;
        result[field::http_response] = body;
        return result;
    }

    Json::Value parsed;
    if (!ParseAnswer(body, parsed)) {
        result[field::error] = error::http_nojson_response;
        result[field::http_response] = body;
        return result;
    }
    if (!parsed.isObject()) {
        // A bare number or list carries no outcome: taking it for success would report a
        // registration that never happened.
        Logger log(__PRETTY_FUNCTION__, 0);
        log.Info("web answer is not an object");
        result[field::error] = error::error;
        result[field::http_response] = body;
        return result;
    }

    for (Json::Value::const_iterator it = parsed.begin(); it != parsed.end(); ++it)
        result[it.name()] = *it;
    if (result.isMember(field::error))
        return result;  // the service's own "error" stands, with any "status" beside it
    if (result.isMember(answer::status)) {
        Json::Value outcome;
        result.removeMember(answer::status, &outcome);
        result[field::error] = outcome;
        return result;
    }
    // Neither "error" nor "status": the service did not say that it succeeded.
    Logger log(__PRETTY_FUNCTION__, 0);
    log.Info("web answer without an outcome");
    result[field::error] = error::error;
    return result;
}

}

// The body and the error text are the web service's (or a proxy's) bytes: they leave the
// library as valid UTF-8.
Json::Value ShapeHTTPSResponse(unsigned int status, const std::string& body)
{
    Json::Value result = Shaped(status, body);
    JSON::RepairTexts(result);
    return result;
}

Json::Value ShapeHTTPSError(const std::string& text)
{
    Json::Value result(Json::objectValue);
    result[field::error] = error::http_connection_error;
    result[field::http_error] = text;
    JSON::RepairTexts(result);
    return result;
}

} }
