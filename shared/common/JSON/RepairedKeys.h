#pragma once

#include <forward_list>
#include <string>
#include <string_view>
#include <unordered_set>

namespace cbor {

// The keys of one map that repair touched: the names repair made and every key, as it came,
// that gave one of them. A repeated name is then known in constant time as two keys brought
// together by repair (one value lost to it) or as the peer sending the same key again.
class RepairedKeys
{
public:
    bool Empty() const { return m_names.empty(); }

    // A key that repair changed into name; existed: the map already had a member of that name.
    // Returns the name as kept here (it lives as long as this object); merged tells whether the
    // key meets a member that another key gave.
    std::string_view AddRepaired(std::string_view key, std::string&& name, bool existed, bool& merged);

    // A key that needed no repair: true when a member of its name exists and only other keys
    // (repaired ones) gave it so far.
    bool AddValid(std::string_view key);

private:
    // The names repair made, in a list so that the views of them stay valid; none of these
    // allocates until it holds something, as most maps need no repair.
    std::forward_list<std::string> m_kept;
    std::unordered_set<std::string_view> m_names;
    // Views of the input (which outlives the decoding of its map) or of m_kept.
    std::unordered_set<std::string_view> m_keys;
};

}
