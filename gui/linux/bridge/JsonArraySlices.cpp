/*
 * Cuts the text of a JSON array into views of its elements in a single pass, tracking bracket
 * depth and string state so that a comma splits only at the outer level. The views point into the
 * caller's text, so that text must outlive them.
 */
#include "bridge/JsonArraySlices.h"

#include <cctype>

namespace {

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string_view> jsonArraySlices(std::string_view text)
{
    text = Trimmed(text);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return {};
    std::vector<std::string_view> slices;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    size_t start = 1;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        // Inside a string, brackets and commas are plain text: ["a,b",2] yields "a,b" with its
        // quotes, and 2.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            if (--depth < 0)
                return {};
        } else if (c == ',' && depth == 0) {
            slices.push_back(Trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    if (inString || depth != 0)
        return {};
    const std::string_view last = Trimmed(text.substr(start, text.size() - 1 - start));
    // [ ] gives no slices, since its one piece is blank, while a blank piece after a comma is
    // still kept.
    if (!last.empty() || !slices.empty())
        slices.push_back(last);
    return slices;
}
