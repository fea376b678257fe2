#pragma once

#include "pages/CVQueryPageController.h"

class CVServerErrorPageController : public CVQueryPageController
{
    Q_OBJECT
public:
    using CVQueryPageController::CVQueryPageController;

protected:
    void viewDidLoad() override;
};
