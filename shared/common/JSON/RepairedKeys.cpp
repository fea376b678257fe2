#include "JSON/RepairedKeys.h"

#include <utility>

namespace cbor {

std::string_view RepairedKeys::AddRepaired(std::string_view key, std::string&& name, bool existed, bool& merged)
{
    auto found = m_names.find(name);
    if (found == m_names.end()) {
        m_kept.push_front(std::move(name));
        found = m_names.insert(m_kept.front()).first;
        // A member that was there before any key was repaired into its name came from the
        // valid key of that name.
        if (existed)
            m_keys.insert(*found);
    }
    merged = m_keys.insert(key).second && existed;
    return *found;
}

bool RepairedKeys::AddValid(std::string_view key)
{
    // A valid name that repair never made was given by this key alone.
    return m_names.count(key) > 0 && m_keys.insert(key).second;
}

}
