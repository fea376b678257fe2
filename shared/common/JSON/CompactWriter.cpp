/*
 * Walks a Json::Value recursively and appends its JSON text to the caller's string. Write handles
 * the structure and hands numbers and strings to the static helpers, which can also be used
 * without a writer object. Nothing already in the output string is altered.
 */
#include "JSON/CompactWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace corvanti { namespace JSON {

namespace {

template <typename Integer>
void AppendInteger(Integer number, std::string& out)
{
    // The longest 64-bit integers, such as -9223372036854775808, take 20 characters, so the
    // conversion always fits; to_chars adds no NUL, hence the append up to result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
    out.append(buffer, result.ptr);
}

}

void CompactWriter::AppendReal(double number, std::string& out)
{
    // The texts that JSON writers traditionally use for values that JSON cannot express.
    if (std::isnan(number)) {
        out += "null";
        return;
    }
    if (std::isinf(number)) {
        out += number < 0 ? "-1e+9999" : "1e+9999";
        return;
    }

    // Sixteen significant digits: the longest "%.16g" text ("-1.234567890123457e-308")
    // fits easily, even with a multi-byte decimal point from the locale.
    char buffer[40];
    // %g drops trailing zeros and a bare point, so 3.0 is written as 3 and reads back as an
    // integer; 0.1 + 0.2 is written as 0.3.
    int length = std::snprintf(buffer, sizeof(buffer), "%.16g", number);
    if (length < 0)
        length = 0;
    // snprintf returns the length that the full text would have had, which may exceed the buffer,
    // so it is cut to what was really stored.
    if (length >= static_cast<int>(sizeof(buffer)))
        length = sizeof(buffer) - 1;
    AppendWithDecimalPoint(buffer, buffer + length, out);
}

void CompactWriter::AppendWithDecimalPoint(const char* begin, const char* end, std::string& out)
{
    // printf follows the process locale, which may use a decimal comma; JSON needs a point.
    const size_t start = out.size();
    out.append(begin, end);
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == ',')
            out[i] = '.';
    }
}

void CompactWriter::AppendQuoted(const char* begin, const char* end, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Start of the run of bytes not yet copied. Ordinary bytes are only passed over and then
    // appended in one piece when an escape or the end is reached; for a"b that is a, then the
    // escaped quote, then b.
    const char* plain = begin;
    for (const char* p = begin; p < end; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get taken for
        // control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(plain, p);
        plain = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            break;
        }
    }
    out.append(plain, end);
    out += '"';
}

void CompactWriter::Write(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue:
        m_out += "null";
        break;
    case Json::intValue:
        AppendInteger(value.asLargestInt(), m_out);
        break;
    case Json::uintValue:
        AppendInteger(value.asLargestUInt(), m_out);
        break;
    case Json::realValue:
        AppendReal(value.asDouble(), m_out);
        break;
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        AppendQuoted(begin, end, m_out);
        break;
    }
    case Json::booleanValue:
        m_out += value.asBool() ? "true" : "false";
        break;
    case Json::arrayValue: {
        m_out += '[';
        const Json::ArrayIndex size = value.size();
        for (Json::ArrayIndex i = 0; i < size; ++i) {
            if (i > 0)
                m_out += ',';
            Write(value[i]);
        }
        m_out += ']';
        break;
    }
    case Json::objectValue: {
        m_out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                m_out += ',';
            first = false;
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            AppendQuoted(name, end, m_out);
            m_out += ':';
            Write(*it);
        }
        m_out += '}';
        break;
    }
    }
}

} }
