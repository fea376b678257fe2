#pragma once

#include "controls/CVProgress.h"
#include "controls/HyperlinkTextField.h"
#include "controls/HyperlinkTextFieldDelegate.h"
#include "pages/CVOperationPageController.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// Logs this computer in to the account: the e-mail and password are checked as they are typed,
// the login runs through the operation runner, and each result code has its own reaction.
class CVLoginPageController : public CVOperationPageController, public HyperlinkTextFieldDelegate
{
    Q_OBJECT
public:
    using CVOperationPageController::CVOperationPageController;

    QLineEdit* emailEdit() const { return m_emailEdit; }
    QLineEdit* passwordEdit() const { return m_passwordEdit; }
    QPushButton* loginButton() const { return m_loginButton; }
    CVProgress* httpsProgress() const { return m_httpsProgress; }
    HyperlinkTextField* forgotLink() const { return m_forgotLink; }
    HyperlinkTextField* signUpLink() const { return m_signUpLink; }

    QList<QWidget*> controlsToDisableWhenPerformingOperation() override;
    // The first field that needs the user's attention takes the focus, else the login button.
    bool becomeFirstResponder();
    void pageDidShow() override;
    void pageWillHide() override;

    // The link opens with the typed e-mail, so the web page gets it when it is valid.
    void linkClicked(QWidget* field, const QUrl& url) override;
    void linkClicked(HyperlinkTextField* field, const QUrl& url) override;

    void login();
    // The fields are enabled again and the keyboard is back in one of them.
    void stopOperation() override;
    // The page itself is where the user logs in: nothing to do.
    void logIn() override;
    // The reactions to the login's result codes.
    CVResultHandlers loginHandlers(const QString& name);

protected:
    void viewDidLoad() override;

private:
    void buildControls();
    void emailEditChanged(const QString& email);
    void passwordEditChanged(const QString& password);
    void updateLoginButton();
    void focusFieldToCorrect(const QString& resultCode);

    QPointer<QLineEdit> m_emailEdit;
    QPointer<QLineEdit> m_passwordEdit;
    QPointer<QPushButton> m_loginButton;
    QPointer<CVProgress> m_httpsProgress;
    QPointer<HyperlinkTextField> m_forgotLink;
    QPointer<HyperlinkTextField> m_signUpLink;
};
