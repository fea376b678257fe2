#pragma once

#include <json/value.h>

#include <string>

namespace corvanti { namespace JSON {

// Writes values as compact JSON text: no blanks or line breaks between tokens, object
// members in ascending byte order of their names, strings with their bytes as they are
// (only quotes, backslashes and control characters escaped), reals as printf's "%.16g"
// with a decimal point whatever the locale (sixteen significant digits, so a real does
// not always read back as the same double).
class CompactWriter
{
public:
    explicit CompactWriter(std::string& out) : m_out(out) {}

    void Write(const Json::Value& value);

    static void AppendReal(double number, std::string& out);
    // Appends printf's text of a number with any decimal comma turned into a point.
    static void AppendWithDecimalPoint(const char* begin, const char* end, std::string& out);
    static void AppendQuoted(const char* begin, const char* end, std::string& out);

private:
    std::string& m_out;
};

} }
