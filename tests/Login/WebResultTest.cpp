// Shaping of web-service replies into result objects.

#include "Web/WebResult.h"

#include "JsonFromText.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <string>

using corvanti::control::ShapeHTTPSError;
using corvanti::control::ShapeHTTPSResponse;

namespace {

// Compact text: a status code reads the same whether it is held signed or unsigned.
std::string Text(const Json::Value& value)
{
    // FastWriter puts the whole value on one line with object members in key order, so two equal
    // objects give equal text whatever order their members were added in.
    Json::FastWriter writer;
    return writer.write(value);
}

struct Row
{
    const char* name;
    unsigned int status;
    const char* body;
    const char* expected;  // the whole result object
};

// Three outcomes are told apart: a status other than 200 gives http_status_error without a look at
// the body, a 200 that is no JSON gives http_nojson_response, and JSON with no outcome in it gives
// ERROR. The raw body is kept in http_response unless the answer was an object. For example,
// {"status":"NODE_EXISTS","extra":1} loses status, gains error with the same value and keeps
// extra.
const Row kRows[] = {
    {"status becomes error", 200, R"({"status":"NODE_EXISTS","extra":1})",
     R"({"http_status_code":200,"error":"NODE_EXISTS","extra":1})"},
    {"status OK", 200, R"({"status":"OK","certificate":"C"})",
     R"({"http_status_code":200,"error":"OK","certificate":"C"})"},
    {"own error stands beside status", 200, R"({"error":"E","status":"S"})",
     R"({"http_status_code":200,"error":"E","status":"S"})"},
    {"a member of the status code's name replaces it", 200, R"({"status":"OK","http_status_code":201})",
     R"({"http_status_code":201,"error":"OK"})"},
    {"non-text status is passed on", 200, R"({"status":5})", R"({"http_status_code":200,"error":5})"},
    // No outcome in the answer: never a success.
    {"empty object", 200, "{}", R"({"http_status_code":200,"error":"ERROR"})"},
    {"object without outcome", 200, R"({"certificate":"C"})",
     R"({"http_status_code":200,"error":"ERROR","certificate":"C"})"},
    {"number", 200, "5", R"({"http_status_code":200,"error":"ERROR","http_response":"5"})"},
    {"true", 200, "true", R"({"http_status_code":200,"error":"ERROR","http_response":"true"})"},
    {"array", 200, "[]", R"({"http_status_code":200,"error":"ERROR","http_response":"[]"})"},
    {"html", 200, "<html><body>Maintenance</body></html>",
     R"({"http_status_code":200,"error":"http_nojson_response","http_response":"<html><body>Maintenance</body></html>"})"},
    {"empty body", 200, "", R"({"http_status_code":200,"error":"http_nojson_response","http_response":""})"},
    {"a comment is skipped", 200, "{\"status\":\"OK\"} // done", R"({"http_status_code":200,"error":"OK"})"},
    {"503 whatever the body", 503, R"({"status":"OK"})",
     R"({"http_status_code":503,"error":"http_status_error","http_response":"{\"status\":\"OK\"}"})"},
    {"404 text", 404, "not here", R"({"http_status_code":404,"error":"http_status_error","http_response":"not here"})"},
    // Bytes that are no UTF-8 leave the library repaired, in an answer as in a page.
    {"answer not in UTF-8", 200, "{\"status\":\"OK\",\"name\":\"a\xFF\"}",
     R"({"http_status_code":200,"error":"OK","name":"a\ufffd"})"},
    {"page not in UTF-8", 503, "<p>\xC3</p>", R"({"http_status_code":503,"error":"http_status_error","http_response":"<p>\ufffd</p>"})"},
};

TEST(WebResult, Table)
{
    for (const Row& row : kRows) {
        // A failed comparison prints just the two texts, so the trace is what tells which row it
        // was.
        SCOPED_TRACE(row.name);
        // The expected text is parsed and written again, so its spacing and member order do not
        // count, but a missing or surplus member fails.
        EXPECT_EQ(Text(ShapeHTTPSResponse(row.status, row.body)), Text(JsonFromText(row.expected)));
    }
}

TEST(WebResult, StatusCodeIsUnsigned)
{
    const Json::Value result = ShapeHTTPSResponse(200, R"({"status":"OK"})");
    EXPECT_TRUE(result["http_status_code"].isUInt());
    // isUInt also holds for a signed 200, so this line is the one that pins the stored type.
    EXPECT_EQ(result["http_status_code"].type(), Json::uintValue);
}

TEST(WebResult, DeeplyNestedBodyIsNoAnswer)
{
    // The brackets balance, so the text is well-formed JSON and only its depth can get it refused.
    // An exception let out by the parser would fail the test too.
    const std::string body = std::string(100000, '[') + std::string(100000, ']');
    const Json::Value result = ShapeHTTPSResponse(200, body);
    EXPECT_EQ(result["error"].asString(), "http_nojson_response");
}

TEST(WebResult, ErrorWithoutStatusCode)
{
    // The whole object is compared, which also proves that no http_status_code is added when no
    // reply came.
    EXPECT_EQ(Text(ShapeHTTPSError("@timeout")), Text(JsonFromText(R"({"error":"http_connection_error","http_error":"@timeout"})")));
}

}
