#include "DllCore.h"

#include "DllController.h"
#include "DllModel.h"
#include "corvanti.h"

#include <atomic>

namespace corvanti { namespace control {

std::shared_ptr<CDllController> pController;
std::shared_ptr<CDllModel> pModel;

namespace {
std::atomic<bool> g_stopping{ false };
}

bool IsLibraryStopping()
{
    return g_stopping.load();
}

} }

using corvanti::control::pController;
using corvanti::control::pModel;

extern "C" void InitCorvantiLib(void)
{
    // A library that was not stopped first is stopped now, so that its threads end before
    // its objects go.
    if (pController)
        DeinitCorvantiLib();
    corvanti::control::g_stopping = false;
    pModel = corvanti::control::CDllModel::Create();
    pController = corvanti::control::CDllController::Create();
    pController->SetModel(pModel);
}

extern "C" void DeinitCorvantiLib(void)
{
    if (pController) {
        corvanti::control::g_stopping = true;
        pController->Stop();
        // A web request still under way may hold it a moment longer; it finds it stopped.
        pController.reset();
    }
    pModel.reset();
}
