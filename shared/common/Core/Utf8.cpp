#include "Core/Utf8.h"

namespace corvanti { namespace Core { namespace Utf8 {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Bytes of the well-formed sequence that starts at text[at], or 0 when none does; then
// *subpart is how many bytes the ill-formed one spans (at least 1).
size_t SequenceAt(std::string_view text, size_t at, size_t* subpart)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    // The second byte's range is narrower after some lead bytes: that rules out overlong
    // forms (E0, F0), surrogates (ED) and code points above U+10FFFF (F4).
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        *subpart = 1;
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            *subpart = i;
            return 0;
        }
        const unsigned char byte = static_cast<unsigned char>(text[at + i]);
        const bool fits = i == 1 ? byte >= low && byte <= high : IsContinuation(byte);
        if (!fits) {
            *subpart = i;
            return 0;
        }
    }
    return length;
}

}

size_t ValidPrefix(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        size_t subpart = 0;
        const size_t length = SequenceAt(text, at, &subpart);
        if (length == 0)
            return at;
        at += length;
    }
    return at;
}

std::string Repaired(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    size_t at = 0;
    while (at < text.size()) {
        const size_t valid = ValidPrefix(text.substr(at));
        out.append(text.substr(at, valid));
        at += valid;
        if (at == text.size())
            break;
        size_t subpart = 0;
        SequenceAt(text, at, &subpart);
        out += kReplacement;
        at += subpart;
    }
    return out;
}

} } }
