#pragma once

#include "pages/CVErrorPageController.h"

class CVServerErrorPageController : public CVErrorPageController
{
    Q_OBJECT
public:
    using CVErrorPageController::CVErrorPageController;

protected:
    void viewDidLoad() override;
};
