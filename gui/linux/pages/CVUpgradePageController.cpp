#include "pages/CVUpgradePageController.h"

#include "CorvantiSite.h"
#include "Localizer.h"

void CVUpgradePageController::viewDidLoad()
{
    CVErrorPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("upgrade-title")),
             Localizer::localizedStringForKey(QStringLiteral("upgrade-message")), QStringLiteral("error_bage_upgrade"));
    upgradeButton()->setText(Localizer::localizedStringForKey(QStringLiteral("upgrade-button")));
    upgradeButton()->show();
    page()->updateGeometry();
}

void CVUpgradePageController::upgrade()
{
    CorvantiSite::downloadApp();
}
