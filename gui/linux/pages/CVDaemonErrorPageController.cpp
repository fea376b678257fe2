/*
 * Puts the localized title and message and a picture on the error page once the base has loaded.
 */
#include "pages/CVDaemonErrorPageController.h"

#include "text/Localizer.h"

void CVDaemonErrorPageController::viewDidLoad()
{
    CVErrorPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("noservice-title")),
             Localizer::localizedStringForKey(QStringLiteral("noservice-message")), QStringLiteral("error_bage_server"));
}
