#pragma once

#include <memory>

namespace corvanti { namespace control {

class CDllController;
class CDllModel;

// The one controller and the one model behind the C interface: set by InitCorvantiLib,
// emptied by DeinitCorvantiLib. Used from the application's one calling thread.
extern std::shared_ptr<CDllController> pController;
extern std::shared_ptr<CDllModel> pModel;

// Set while DeinitCorvantiLib stops the controller: a call from within the event callback,
// which may still run then, must not start it again.
bool IsLibraryStopping();

} }
