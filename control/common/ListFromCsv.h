#pragma once

#include <list>
#include <string>

namespace corvanti { namespace control {

// The pieces of a comma-separated text: empty pieces before a comma are skipped, the piece
// after the last comma is always kept (even when empty); an empty text gives no piece.
std::list<std::string> ListFromCsv(const std::string& text);

} }
