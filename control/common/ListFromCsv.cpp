/*
 * Splits a text at its commas in one pass, without trimming spaces or treating quotes specially.
 */
#include "ListFromCsv.h"

namespace corvanti { namespace control {

std::list<std::string> ListFromCsv(const std::string& text)
{
    std::list<std::string> pieces;
    if (text.empty())
        return pieces;
    std::string::size_type start = 0;
    for (std::string::size_type comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
        if (comma > start)
            pieces.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // For "a,,b," the result is "a", "b" and an empty piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

} }
