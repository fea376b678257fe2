#pragma once

#include "pages/CVErrorPageController.h"

// This version is too old for the service: the button opens the download page.
class CVUpgradePageController : public CVErrorPageController
{
    Q_OBJECT
public:
    using CVErrorPageController::CVErrorPageController;

    void upgrade() override;

protected:
    void viewDidLoad() override;
};
