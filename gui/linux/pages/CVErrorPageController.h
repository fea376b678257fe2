#pragma once

#include "controls/HyperlinkTextField.h"
#include "controls/HyperlinkTextFieldDelegate.h"
#include "pages/CVQueryPageController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

// A page that tells the user the application cannot go on: a title, an icon, a message and a
// link to the support contact page; the upgrade button stays hidden unless a subclass shows it.
class CVErrorPageController : public CVQueryPageController, public HyperlinkTextFieldDelegate
{
    Q_OBJECT
public:
    using CVQueryPageController::CVQueryPageController;

    void setTitle(const QString& title, const QString& message, const QString& iconResource);

    // Any link of the page opens the support contact page, whatever its address.
    void linkClicked(QWidget* field, const QUrl& url) override;
    void linkClicked(HyperlinkTextField* field, const QUrl& url) override;
    virtual void upgrade() {}

    QLabel* messageLabel() const { return m_messageLabel; }
    HyperlinkTextField* contactSupport() const { return m_contactSupport; }
    QPushButton* upgradeButton() const { return m_upgradeButton; }

protected:
    void viewDidLoad() override;

private:
    QPointer<QLabel> m_messageLabel;
    QPointer<HyperlinkTextField> m_contactSupport;
    QPointer<QPushButton> m_upgradeButton;
};
