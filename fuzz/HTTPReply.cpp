// The web reply's header from any bytes: it is read without a crash, and whatever it accepts
// keeps to its limits.
#include "Net/HTTPReply.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string header(reinterpret_cast<const char*>(data), size);
    corvanti::Net::HTTPReply reply;
    corvanti::Net::HTTPReply::Result result = reply.Parse(header);
    Require(header.find(reply.Version()) != std::string::npos, "the version is not from the text");
    if (result != corvanti::Net::HTTPReply::BadVersion)
        Require(reply.Version().compare(0, 5, "HTTP/") == 0, "accepted a version without HTTP/");
    if (result == corvanti::Net::HTTPReply::Ok)
        Require(reply.ContentLength() > 0 && reply.ContentLength() <= corvanti::Net::HTTPReply::kMaxContentLength,
                "accepted a length outside its bounds");
    if (result == corvanti::Net::HTTPReply::TooLarge)
        Require(reply.ContentLength() > corvanti::Net::HTTPReply::kMaxContentLength, "refused a fitting length");

    // The same text reads the same way twice.
    corvanti::Net::HTTPReply again;
    Require(again.Parse(header) == result && again.Status() == reply.Status()
                && again.ContentLength() == reply.ContentLength(),
            "two readings differ");
    return 0;
}
