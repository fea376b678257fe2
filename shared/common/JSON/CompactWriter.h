#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace JSON {

// Writes values as compact JSON text: no blanks or line breaks between tokens, object
// members in ascending byte order of their names, strings with their bytes as they are
// (only quotes, backslashes and control characters escaped), reals in their shortest
// exact decimal form.
class CompactWriter
{
public:
    explicit CompactWriter(std::string& out) : m_out(out) {}

    void Write(const Json::Value& value);

    static void AppendReal(double number, std::string& out);
    static void AppendQuoted(const char* begin, const char* end, std::string& out);

private:
    std::string& m_out;
};

} }
