#pragma once

#include <string_view>
#include <vector>

// The texts of the elements of a JSON array, as they stand in its text, without parsing them:
// each element's slice from its first to its last character. Empty when the text is not one
// array with balanced brackets and closed strings (the caller then has no slices to use).
std::vector<std::string_view> jsonArraySlices(std::string_view text);
