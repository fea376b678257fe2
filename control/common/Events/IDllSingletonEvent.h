#pragma once

#include "Events/IDllEvent.h"

namespace corvanti { namespace control {

// An event of which at most one waits at any time: its id is empty.
class IDllSingletonEvent : public IDllEvent
{
public:
    std::string GetId() const override { return std::string(); }
};

} }
