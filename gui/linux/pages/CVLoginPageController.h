#pragma once

#include "pages/CVOperationPageController.h"

class CVLoginPageController : public CVOperationPageController
{
    Q_OBJECT
public:
    using CVOperationPageController::CVOperationPageController;

protected:
    void viewDidLoad() override;
};
