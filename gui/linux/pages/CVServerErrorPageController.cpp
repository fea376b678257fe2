#include "pages/CVServerErrorPageController.h"

#include "text/Localizer.h"

void CVServerErrorPageController::viewDidLoad()
{
    CVErrorPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("offline-title")),
             Localizer::localizedStringForKey(QStringLiteral("offline-message")), QStringLiteral("error_bage_internet"));
}
