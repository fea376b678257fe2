#include "pages/CVUpgradePageController.h"

#include "Localizer.h"

void CVUpgradePageController::viewDidLoad()
{
    CVQueryPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("upgrade-title")));
}
