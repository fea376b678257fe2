/*
 * Turns C strings into std::string and hands results back through the C interface; both
 * copy_result forms end in one strdup, so the caller can release either text with free().
 */
#include "corvanti_helper.h"

#include <json/writer.h>

#include <cstdlib>
#include <cstring>

namespace corvanti { namespace control {

std::string cvs_to_ascii(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string cvs_to_utf8(const char* text)
{
    return cvs_to_ascii(text);
}

int copy_result(const std::string& text, const char** out)
{
    if (!out)
        return 0;
    // Up to the first NUL: the caller reads a C string.
    char* copy = ::strdup(text.c_str());
    // On failure *out is left as it was.
    if (!copy)
        return 0;
    *out = copy;
    return 1;
}

int copy_result(const Json::Value& value, const char** out)
{
    Json::FastWriter writer;
    return copy_result(writer.write(value), out);
}

int report_cmd_result(int result)
{
    return result < 0 ? 0 : result;
}

} }
