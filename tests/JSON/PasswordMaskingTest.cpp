/*
 * Checks that passwords in a JSON value are replaced by a fixed mask while the rest stays as it
 * was. Most cases go through Masked, which parses a text, masks the value in place and turns it
 * back into compact text, so parser and writer take part in each of them. Two tests use the field
 * list and the masker directly. The tables cover nesting, arrays, exact names and values that are
 * no containers.
 */
#include "JSON/PasswordMasking.h"
#include "JSON/ValueText.h"

#include "JsonFromText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvanti::JSON::AnyValueText;
using corvanti::JSON::MaskPasswords;

namespace {

// AnyValueText writes a top-level string without quotes and null as an empty text, which is why
// the cases "password" and null below expect password and nothing.
std::string Masked(const std::string& json)
{
    Json::Value value = JsonFromText(json);
    MaskPasswords(value);
    return AnyValueText(value);
}

TEST(MaskPasswords, ListsTheFieldsInOrderEndedByAnEmptyEntry)
{
    std::vector<std::string> fields;
    // The list ends with an empty string and not with a null pointer, so the loop tests the first
    // character of each entry. Without that entry it would run past the array.
    for (const char* const* field = corvanti::JSON::passwords::fields_should_be_masked; **field; ++field)
        fields.push_back(*field);
    EXPECT_EQ(fields, (std::vector<std::string>{"passwd", "symmetric_key", "password", "proxy_passwd"}));
    EXPECT_STREQ(corvanti::JSON::passwords::mask, "*****");
}

TEST(MaskPasswords, Cases)
{
    // Members come out sorted by name, capitals before small letters, so the expected text can
    // differ in order from the input: "user" before "passwd" goes in, "passwd" before "user" comes
    // out.
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        // Nested objects are searched; a listed member is replaced whole, whatever it holds.
        {"{\"auth\":{\"user\":\"u\",\"passwd\":\"p\"},\"password\":5}",
         "{\"auth\":{\"passwd\":\"*****\",\"user\":\"u\"},\"password\":\"*****\"}"},
        {"{\"passwd\":\"a\",\"symmetric_key\":\"b\",\"password\":\"c\",\"proxy_passwd\":\"d\",\"other\":\"e\"}",
         "{\"other\":\"e\",\"passwd\":\"*****\",\"password\":\"*****\",\"proxy_passwd\":\"*****\","
         "\"symmetric_key\":\"*****\"}"},
        {"{\"password\":[1,2]}", "{\"password\":\"*****\"}"},
        {"{\"password\":null}", "{\"password\":\"*****\"}"},
        {"{\"password\":\"\"}", "{\"password\":\"*****\"}"},
        // An object is searched, never replaced, whatever its name.
        {"{\"password\":{\"passwd\":\"x\",\"keep\":\"y\"}}", "{\"password\":{\"keep\":\"y\",\"passwd\":\"*****\"}}"},
        {"{\"a\":{\"b\":{\"c\":{\"proxy_passwd\":\"deep\"}}}}", "{\"a\":{\"b\":{\"c\":{\"proxy_passwd\":\"*****\"}}}}"},
        // Exact, case-sensitive names.
        {"{\"Password\":\"x\",\"passwd \":\"y\",\"pass\":\"z\"}", "{\"Password\":\"x\",\"pass\":\"z\",\"passwd \":\"y\"}"},
        // A top-level array of objects.
        {"[{\"password\":\"x\"},{\"passwd\":\"y\",\"n\":1}]", "[{\"password\":\"*****\"},{\"n\":1,\"passwd\":\"*****\"}]"},
        // Elements have no name: a string that looks like a field name stays.
        {"[\"password\",\"x\"]", "[\"password\",\"x\"]"},
        {"{\"names\":[\"passwd\"]}", "{\"names\":[\"passwd\"]}"},
        {"\"password\"", "password"},
        {"null", ""},
        {"{}", "{}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Masked(c.in), c.out) << c.in;
}

// Passwords inside arrays that are members of objects are masked too, at any depth.
TEST(MaskPasswords, SearchesArraysInsideObjects)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"{\"list\":[{\"password\":\"x\"},{\"n\":1}]}", "{\"list\":[{\"password\":\"*****\"},{\"n\":1}]}"},
        {"{\"a\":[[{\"passwd\":\"x\"}],[]]}", "{\"a\":[[{\"passwd\":\"*****\"}],[]]}"},
        {"[[{\"symmetric_key\":\"k\"}]]", "[[{\"symmetric_key\":\"*****\"}]]"},
        {"{\"proxies\":[{\"auth\":{\"user\":\"u\",\"passwd\":\"p\"}}]}",
         "{\"proxies\":[{\"auth\":{\"passwd\":\"*****\",\"user\":\"u\"}}]}"},
        {"{\"nodes\":[{\"devs\":[{\"conn\":{\"password\":\"p\"}}]}]}",
         "{\"nodes\":[{\"devs\":[{\"conn\":{\"password\":\"*****\"}}]}]}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Masked(c.in), c.out) << c.in;
}

TEST(MaskPasswords, MaskerReportsSuccessAndKeepsOtherKinds)
{
    Json::Value number(5);
    // A value that is neither a container nor a listed member is left alone, and masker still
    // returns true.
    EXPECT_TRUE(corvanti::JSON::passwords::masker(number));
    EXPECT_EQ(number, Json::Value(5));
    Json::Value object(Json::objectValue);
    object["password"] = 1;
    EXPECT_TRUE(corvanti::JSON::passwords::masker(object));
    // The member was the number 1; the mask changes its type as well as its content.
    EXPECT_TRUE(object["password"].isString());
}

}
