#pragma once

#include "IO/Socket.h"
#include "Net/HTTPS.h"

#include <boost/enable_shared_from_this.hpp>

#include <cstdint>
#include <string>

namespace corvanti { namespace Net {

class HTTPSImpl : public HTTPS, public boost::enable_shared_from_this<HTTPSImpl>
{
public:
    enum class RequestType : int32_t { POST = 1 };

    // Takes the time limits of the reply from the global settings.
    HTTPSImpl(RequestType type, const std::string& host, const std::string& port, const std::string& path,
              const Params& params);
    ~HTTPSImpl() override;

    bool Launch(OnResponse onResponse, OnError onError) override;
    void Terminate() override;

    // The connector's callback: runs the whole exchange on the connector's thread.
    void Worker(SOCKET socket, std::string peer);

    // The URL-encoded form: name=value pairs joined by "&".
    static std::string FormBody(const Params& params);
    // The complete request text, body and its trailing CR LF included.
    std::string RequestText() const;

private:
    struct Outcome;
    void Exchange(SOCKET socket, const std::string& peer, Outcome& outcome);

    RequestType m_type;
    std::string m_host;
    std::string m_port;
    std::string m_path;
    Params m_params;
    OnResponse m_onResponse;
    OnError m_onError;
    bool m_launched = false;
    long m_connectTimeoutMs;
    long m_headerTimeoutMs;
    long m_bodyTimeoutMs;
};

} }
