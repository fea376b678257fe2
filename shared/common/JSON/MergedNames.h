#pragma once

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvanti { namespace JSON {

// Member names that repairing their text (U+FFFD for ill-formed UTF-8) made equal to another
// name of the same object, so that one of the two values is lost. They are collected while a
// value is decoded and logged once it is whole, when the line can name the computer it
// describes.
class MergedNames
{
public:
    // At most this many are kept for the log; the rest are only counted.
    static constexpr size_t kMaxKept = 16;

    // parents: the names of the enclosing members, outermost first, as they came; name: the
    // member's name after repair. Kept as a path "/a/b" fit for a log line: names repaired,
    // control characters as \u escapes, long names and deep paths cut ("...").
    void Add(const std::vector<std::string_view>& parents, std::string_view name);

    // One warning per kept name, naming the computer (the value's "nid") when the value has
    // one, and one more for those not kept.
    void Log(const Json::Value& decoded) const;

private:
    std::vector<std::string> m_paths;
    size_t m_count = 0;
};

} }
