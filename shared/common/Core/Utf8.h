#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvanti { namespace Core { namespace Utf8 {

// Length of the longest prefix of text that is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); text.size() when all of it is.
size_t ValidPrefix(std::string_view text);

inline bool IsValid(std::string_view text)
{
    return ValidPrefix(text) == text.size();
}

// text with each ill-formed sequence replaced by U+FFFD, one per maximal subpart (as the
// Unicode standard recommends: a truncated sequence gives one, each stray byte one).
std::string Repaired(std::string_view text);

} } }
