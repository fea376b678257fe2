/*
 * Feeds raw reply heads to the parser and checks what it makes of the status line and of
 * Content-Length. Each row of one table goes through a new HTTPReply: Parse runs first, then the
 * getters are read. The result code decides which getters count, so status and length are compared
 * only where the parse got far enough to set them.
 */
#include "Net/HTTPReply.h"

#include <gtest/gtest.h>

using corvanti::Net::HTTPReply;

TEST(HTTPReply, HeaderTable)
{
    struct Case
    {
        const char* header;
        HTTPReply::Result result;
        unsigned int status;
        uint64_t length;
        const char* version;
    };
    // Content-Length has to match in case, with a space after the colon, and hold nothing but
    // digits and padding. The last such line wins even when it is bad: 9 followed by x leaves no
    // length. 16777216 is the largest size accepted and one more is TooLarge. 18446744073709551615
    // still fits 64 bits and so is TooLarge, while the 23-digit number does not fit and counts as
    // no length.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", HTTPReply::Ok, 200, 12, "HTTP/1.1"},
        {"HTTP/1.1 404 Not Found\r\nServer: x\r\nContent-Length: 9\r\n\r\n", HTTPReply::Ok, 404, 9, "HTTP/1.1"},
        {"HTTP/1.0 503\r\nContent-Length:   5   \r\n\r\n", HTTPReply::Ok, 503, 5, "HTTP/1.0"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 7\r\n\r\n", HTTPReply::Ok, 200, 7, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\n\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", HTTPReply::NoContentLength, 200, 0,
         "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\nContent-Length: x\r\n\r\n", HTTPReply::NoContentLength, 200, 0,
         "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 16777216\r\n\r\n", HTTPReply::Ok, 200, 16777216, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n", HTTPReply::TooLarge, 200, 16777217, "HTTP/1.1"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n", HTTPReply::TooLarge, 200,
         18446744073709551615ull, "HTTP/1.1"},
        // A header line after the blank line is body, not header.
        {"HTTP/1.1 200 OK\r\n\r\nContent-Length: 4\r\n", HTTPReply::NoContentLength, 200, 0, "HTTP/1.1"},
        {"HTTP1.1 200 OK\r\nContent-Length: 1\r\n\r\n", HTTPReply::BadVersion, 0, 0, "HTTP1.1"},
        {"http/1.1 200 OK\r\nContent-Length: 1\r\n\r\n", HTTPReply::BadVersion, 0, 0, "http/1.1"},
        {"HTTP/1.1 OK\r\nContent-Length: 1\r\n\r\n", HTTPReply::BadVersion, 0, 0, "HTTP/1.1"},
        {"HTTP/1.1 -200 OK\r\nContent-Length: 1\r\n\r\n", HTTPReply::BadVersion, 0, 0, "HTTP/1.1"},
        {"HTTP/1.1 99999999999 OK\r\nContent-Length: 1\r\n\r\n", HTTPReply::BadVersion, 0, 0, "HTTP/1.1"},
        {"HTTP/1.1\r\n200\r\n\r\n", HTTPReply::BadVersion, 0, 0, "HTTP/1.1"},
        {"\r\n\r\n", HTTPReply::BadVersion, 0, 0, ""},
        {"", HTTPReply::BadVersion, 0, 0, ""},
    };
    for (const Case& c : cases) {
        HTTPReply reply;
        EXPECT_EQ(reply.Parse(c.header), c.result) << c.header;
        // Checked for every result, since a refused version must still be readable for the error
        // message.
        EXPECT_EQ(reply.Version(), c.version) << c.header;
        // In the BadVersion rows the zero status and length are fillers that nothing compares.
        if (c.result != HTTPReply::BadVersion) {
            EXPECT_EQ(reply.Status(), c.status) << c.header;
        }
        // TooLarge keeps the announced length, so it is compared as well; a NoContentLength row
        // has none to compare.
        if (c.result == HTTPReply::Ok || c.result == HTTPReply::TooLarge) {
            EXPECT_EQ(reply.ContentLength(), c.length) << c.header;
        }
    }
}
