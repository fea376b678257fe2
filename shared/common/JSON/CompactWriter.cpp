#include "JSON/CompactWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace corvanti { namespace JSON {

namespace {

template <typename Integer>
void AppendInteger(Integer number, std::string& out)
{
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

    // The shortest digits that read back as the same double, laid out as printf's "%.16g"
    // would lay them out (17 significant digits where 16 cannot be exact).
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number, std::chars_format::scientific);
    const char* p = buffer;
    const char* end = result.ptr;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[20];
    int count = 0;
    for (; p < end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);

    const int precision = count > 16 ? count : 16;
    if (exponent < -4 || exponent >= precision) {
        out += digits[0];
        if (count > 1) {
            out += '.';
            out.append(digits + 1, count - 1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10)
            out += '0';
        AppendInteger(magnitude, out);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, count);
    } else if (count <= exponent + 1) {
        out.append(digits, count);
        out.append(static_cast<size_t>(exponent + 1 - count), '0');
    } else {
        out.append(digits, exponent + 1);
        out += '.';
        out.append(digits + exponent + 1, count - exponent - 1);
    }
}

void CompactWriter::AppendQuoted(const char* begin, const char* end, std::string& out)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char* plain = begin;
    for (const char* p = begin; p < end; ++p) {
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
