#pragma once

#include "Events/IDllEventWithId.h"

namespace corvanti { namespace control {

// "computer_changed": one computer's tree, read from the model at the time of the pull.
class CDllEventComputer : public IDllEventWithId
{
public:
    explicit CDllEventComputer(const std::string& nodeId);

    std::string GetEvent() const override;
    void GetJson(CDllController& controller, Json::Value& json) const override;
    using IDllEvent::GetJson;
    // Writes the tree from the model as it is stored: a big tree is not copied for its text.
    void WriteJson(CDllController& controller, std::string& out) const override;
};

} }
