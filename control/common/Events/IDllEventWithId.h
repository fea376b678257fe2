#pragma once

#include "Events/IDllEvent.h"

namespace corvanti { namespace control {

// An event with an id of its own: one waits per id.
class IDllEventWithId : public IDllEvent
{
public:
    std::string GetId() const override { return m_id; }

protected:
    explicit IDllEventWithId(const std::string& id)
        : m_id(id)
    {
    }

    std::string m_id;
};

} }
