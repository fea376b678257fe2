#include "pages/CVDaemonErrorPageController.h"

#include "Localizer.h"

void CVDaemonErrorPageController::viewDidLoad()
{
    CVQueryPageController::viewDidLoad();
    setTitle(Localizer::localizedStringForKey(QStringLiteral("noservice-title")));
}
