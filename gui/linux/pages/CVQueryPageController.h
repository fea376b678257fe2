#pragma once

#include "pages/CVPageController.h"

// A page with a centred title on a light grey background.
class CVQueryPageController : public CVPageController
{
    Q_OBJECT
public:
    using CVPageController::CVPageController;

    QString title() const;
    void setTitle(const QString& title);

protected:
    void viewDidLoad() override;

private:
    QPointer<QLabel> m_titleLabel;
};
