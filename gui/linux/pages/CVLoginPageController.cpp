#include "pages/CVLoginPageController.h"

#include "Localizer.h"

void CVLoginPageController::viewDidLoad()
{
    CVQueryPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("login-title")));
}
