#pragma once

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <list>
#include <string>
#include <utility>

namespace corvanti { namespace Net {

// A one-shot signed HTTPS form request to the web service. Once launched, exactly one of its
// two callbacks is called, on the request's own thread: OnResponse with the reply's status
// (whatever it is) and body, or OnError with a short error text.
class HTTPS
{
public:
    typedef boost::function<void(unsigned int status, const std::string& body)> OnResponse;
    typedef boost::function<void(const std::string& error)> OnError;
    // Form fields in the order in which they are sent and signed; a name may repeat.
    typedef std::list<std::pair<std::string, std::string>> Params;

    // A POST of the URL-encoded form to path; nothing is sent before Launch.
    static boost::shared_ptr<HTTPS> POST(const std::string& host, const std::string& port, const std::string& path,
                                         const Params& params);
    // Appends "token": the MD5 of every value in order followed by the signing key, in
    // lower-case hexadecimal. The callers add "timestamp" last before signing.
    static void AddSignature(Params& params);
    // Seconds since the Unix epoch, in decimal.
    static std::string GetTimestamp();

    virtual ~HTTPS();
    // Connects (through the proxy when one is enabled) and runs the exchange on a thread of
    // its own; false, and no callback ever, when it could not be started.
    virtual bool Launch(OnResponse onResponse, OnError onError) = 0;
    // Does nothing: a request always ends by a reply, an error or a time limit.
    virtual void Terminate() = 0;
};

// The form encoding of one name or value: letters, digits, "_", "." and "-" stay, a space
// becomes "+", every other byte "%XX" in upper-case hexadecimal.
std::string URLEncode(const std::string& text);

} }
