/*
 * An error page whose title, message and picture are set on loading.
 */
#pragma once

#include "pages/CVErrorPageController.h"

class CVDaemonErrorPageController : public CVErrorPageController
{
    Q_OBJECT
public:
    using CVErrorPageController::CVErrorPageController;

protected:
    void viewDidLoad() override;
};
