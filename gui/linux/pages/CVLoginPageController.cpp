#include "pages/CVLoginPageController.h"

#include "Localizer.h"

void CVLoginPageController::viewDidLoad()
{
    CVOperationPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("login-title")));
}
