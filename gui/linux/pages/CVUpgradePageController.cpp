#include "pages/CVUpgradePageController.h"

#include "CorvantiSite.h"
#include "text/Localizer.h"

namespace {

constexpr int kTitleAllowance = 40;

} // namespace

void CVUpgradePageController::viewDidLoad()
{
    CVErrorPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("upgrade-title")),
             Localizer::localizedStringForKey(QStringLiteral("upgrade-message")), QStringLiteral("error_bage_upgrade"));
    upgradeButton()->setText(Localizer::localizedStringForKey(QStringLiteral("upgrade-button")));
    // The scheme draws its title larger than the plain button measures it; keep it clear of the ends.
    upgradeButton()->setMinimumWidth(upgradeButton()->sizeHint().width() + kTitleAllowance);
    upgradeButton()->show();
    page()->updateGeometry();
}

void CVUpgradePageController::upgrade()
{
    CorvantiSite::downloadApp();
}
