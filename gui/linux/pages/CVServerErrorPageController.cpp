#include "pages/CVServerErrorPageController.h"

#include "Localizer.h"

void CVServerErrorPageController::viewDidLoad()
{
    CVQueryPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("offline-title")));
}
