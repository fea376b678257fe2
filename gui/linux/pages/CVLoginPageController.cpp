/*
 * Builds the login form, checks its two fields whenever their text changes and sends them over the
 * bridge, one login at a time. viewDidLoad creates and wires the controls; from then on a change
 * refreshes the login button and the notices. login() hands the operation runner a table of
 * reactions by result code, and the one for OK moves on to the splash page and starts the model's
 * login. The e-mail outlives the page in the model: pageWillHide stores it and pageDidShow puts it
 * back. The control pointers are null until the view is loaded.
 */
#include "pages/CVLoginPageController.h"

#include "Alerts.h"
#include "AppDelegate.h"
#include "bridge/CorvantiDll.h"
#include "CorvantiSite.h"
#include "logging/GuiLog.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "controls/CVColoredButton.h"
#include "controls/CVProgress.h"
#include "controls/HyperlinkTextField.h"
#include "controls/TextFieldFocus.h"
#include "model/Model.h"
#include "pages/CVSplashPageController.h"
#include "pages/LoginInput.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QVBoxLayout>

namespace {

constexpr int kFieldWidth = 280;
constexpr int kGapBelowTitle = 24;

QString L(const char* key)
{
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

QString PasswordTooShortText()
{
    return s(L("password-too-short-error"), "{num}", LoginInput::kMinimumPasswordLength);
}

} // namespace

void CVLoginPageController::buildControls()
{
    // The cast is unchecked, so the page must already have a QVBoxLayout when this runs.
    auto* layout = static_cast<QVBoxLayout*>(page()->layout());
    layout->addSpacing(CVQueryPage::kTitleBottom + kGapBelowTitle);

    m_emailEdit = new QLineEdit(page());
    m_emailEdit->setObjectName(QStringLiteral("emailEdit"));
    m_emailEdit->setFixedWidth(kFieldWidth);
    layout->addWidget(m_emailEdit, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    m_passwordEdit = new QLineEdit(page());
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setFixedWidth(kFieldWidth);
    layout->addWidget(m_passwordEdit, 0, Qt::AlignHCenter);
    layout->addSpacing(4);

    m_forgotLink = new HyperlinkTextField(page());
    m_forgotLink->setObjectName(QStringLiteral("forgotLink"));
    m_forgotLink->setAlignment(Qt::AlignRight);
    m_forgotLink->setFixedWidth(kFieldWidth);
    layout->addWidget(m_forgotLink, 0, Qt::AlignHCenter);
    layout->addSpacing(12);

    // One box as wide as the fields holds the progress on its left and the button on its right, so
    // the button's right edge lines up with theirs.
    auto* buttonRow = new QWidget(page());
    buttonRow->setFixedWidth(kFieldWidth);
    auto* row = new QHBoxLayout(buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_httpsProgress = new CVProgress(buttonRow);
    m_httpsProgress->setObjectName(QStringLiteral("httpsProgress"));
    m_httpsProgress->hide();
    row->addWidget(m_httpsProgress);
    row->addStretch(1);
    m_loginButton = new CVBlueButton(buttonRow);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    row->addWidget(m_loginButton);
    layout->addWidget(buttonRow, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    m_signUpLink = new HyperlinkTextField(page());
    m_signUpLink->setObjectName(QStringLiteral("signUpLink"));
    m_signUpLink->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_signUpLink, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    connect(m_loginButton, &QPushButton::clicked, this, &CVLoginPageController::login);
    connect(m_emailEdit, &QLineEdit::returnPressed, this, [this] { focusNextView(m_emailEdit); });
    // click() does nothing on a disabled button, so Return cannot start a login while the button
    // is greyed out.
    connect(m_passwordEdit, &QLineEdit::returnPressed, m_loginButton, &QPushButton::click);
}

void CVLoginPageController::viewDidLoad()
{
    CVOperationPageController::viewDidLoad();
    buildControls();
    setTitle(L("login-title"));
    m_emailEdit->setPlaceholderText(L("email-placeholder"));
    m_passwordEdit->setPlaceholderText(L("password-placeholder"));
    // A placeholder is gone once there is text; screen readers keep the name.
    m_emailEdit->setAccessibleName(L("email-placeholder"));
    m_passwordEdit->setAccessibleName(L("password-placeholder"));
    m_forgotLink->setDelegate(this, CorvantiSite::resetPaswordURL(), L("forgot-button"));
    m_loginButton->setText(L("login-button"));

    const QString prefix = L("signup-button-prefix");
    const QString link = L("signup-button-link");
    // The link is given as a start and a length within the whole text, after the prefix and one
    // space. A prefix of 11 characters and a link of 7 give start 12 and length 7.
    m_signUpLink->setDelegate(this, CorvantiSite::registerUserURL(), prefix + QLatin1Char(' ') + link,
                              int(prefix.size()) + 1, int(link.size()));
    m_signUpLink->adjustSize();

    // textChanged comes for typing and for text set in code alike; each stream starts with the
    // current text.
    connect(m_emailEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateLoginButton();
        emailEditChanged(text);
    });
    connect(m_passwordEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        updateLoginButton();
        passwordEditChanged(text);
    });
    // The connections report later changes only, so the button and the notices are worked out once
    // here for the text already in the fields.
    updateLoginButton();
    emailEditChanged(m_emailEdit->text());
    passwordEditChanged(m_passwordEdit->text());
}

void CVLoginPageController::updateLoginButton()
{
    m_loginButton->setEnabled(LoginInput::canLogIn(m_emailEdit->text(), m_passwordEdit->text()));
}

void CVLoginPageController::emailEditChanged(const QString& email)
{
    // Showing and hiding use the same string, as a notice is taken down by its text.
    const QString notice = L("invalid-email-error");
    if (LoginInput::showsInvalidEmailNotice(email))
        notifyInfo(notice);
    else
        hideNotificationWithText(notice);
}

void CVLoginPageController::passwordEditChanged(const QString& password)
{
    // The two checks are independent: a short password with a space in it can raise both notices,
    // the one about spaces last.
    const QString tooShort = PasswordTooShortText();
    if (LoginInput::passwordTooShort(password))
        notifyInfo(tooShort);
    else
        hideNotificationWithText(tooShort);
    const QString spaced = L("password-with-spaces-error");
    if (LoginInput::passwordHasSpaces(password))
        notifyInfo(spaced);
    else
        hideNotificationWithText(spaced);
}

QList<QWidget*> CVLoginPageController::controlsToDisableWhenPerformingOperation()
{
    // The two links are not listed, so they stay enabled while a login runs.
    return {m_loginButton, m_emailEdit, m_passwordEdit};
}

bool CVLoginPageController::becomeFirstResponder()
{
    if (!isViewLoaded())
        return false;
    // An address that is not valid yet takes the focus even when it is not empty; the password
    // gets its turn only if the e-mail did not take it.
    if (becomeFirstResponderIf(m_emailEdit, [](const QString& text) { return !isValidEmailAddress(text); }))
        return true;
    if (becomeFirstResponderIfEmpty(m_passwordEdit))
        return true;
    if (!m_loginButton->isEnabled())
        return false;
    m_loginButton->setFocus(Qt::OtherFocusReason);
    // focusWidget() names the window's focus child even while the window is inactive, when
    // hasFocus() would be false.
    return m_loginButton->window()->focusWidget() == m_loginButton;
}

void CVLoginPageController::pageDidShow()
{
    CVOperationPageController::pageDidShow();
    if (!isViewLoaded())
        return;
    // The text goes in before the focus is chosen, since becomeFirstResponder reads it: a valid
    // stored address lets the focus go on to an empty password field. Without a model the field is
    // emptied.
    m_emailEdit->setText(delegate() && delegate()->model() ? delegate()->model()->email() : QString());
    becomeFirstResponder();
}

void CVLoginPageController::pageWillHide()
{
    CVOperationPageController::pageWillHide();
    // If the page is hidden before its controls exist, the model keeps the address it has.
    if (m_emailEdit && delegate() && delegate()->model())
        delegate()->model()->setEmail(m_emailEdit->text());
}

void CVLoginPageController::linkClicked(QWidget*, const QUrl& url)
{
    CorvantiSite::openURL(url, m_emailEdit ? m_emailEdit->text() : QString());
}

void CVLoginPageController::linkClicked(HyperlinkTextField* field, const QUrl& url)
{
    // The cast picks the QWidget overload; without it this method would call itself without end.
    linkClicked(static_cast<QWidget*>(field), url);
}

void CVLoginPageController::logIn() {}

void CVLoginPageController::login()
{
    // A name in operation() means that a login is still running, and a second call is dropped.
    if (!delegate() || !delegate()->bridge() || !operation().isEmpty())
        return;
    hideNotificationArea();
    const QString name = QStringLiteral("login:");
    CVResultHandlers handlers = CVOperationRunner::defaultHandlers(*this, name);
    // Inserted after the defaults, so for a code in both tables the page's own reaction wins.
    handlers.insert(loginHandlers(name));
    // Every reaction ends with the keyboard on the field to correct.
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
        // The capture copies the old reaction before the wrapper takes its place in the table;
        // looking it up again when the result comes would find the wrapper itself.
        it.value() = [this, code = it.key(), react = it.value()](const QJsonValue& result) {
            react(result);
            focusFieldToCorrect(code);
        };
    }
    operation(name, m_httpsProgress, delegate()->bridge()->loginWithEmail(m_emailEdit->text(), m_passwordEdit->text()),
              handlers);
}

void CVLoginPageController::stopOperation()
{
    // The base class comes first because a disabled field cannot take the focus.
    CVOperationPageController::stopOperation();
    // Disabled while the sign-in ran, the fields lost the keyboard to the link below them. A
    // result without a reaction of its own leaves it on the password, where Return tries again.
    focusFieldToCorrect(QString());
}

void CVLoginPageController::focusFieldToCorrect(const QString& resultCode)
{
    // A code that names no field leaves the focus where it is.
    if (const std::optional<LoginInput::Field> field = LoginInput::fieldToCorrect(resultCode))
        indicateError(*field == LoginInput::Field::Email ? m_emailEdit : m_passwordEdit);
}

CVResultHandlers CVLoginPageController::loginHandlers(const QString& name)
{
    // Only the pointer to the key is kept until the result arrives, so the keys must be string
    // literals, which live as long as the program.
    const auto redNotice = [this](const char* key) { return [this, key](const QJsonValue&) { notifyError(L(key)); }; };
    return {
        {QStringLiteral("OK"),
         [this, name](const QJsonValue& result) {
             // The delegate and its model are looked up when the result arrives, and either may be
             // missing by then.
             Model* model = delegate() ? delegate()->model() : nullptr;
             const QJsonValue userEmail = result.toObject().value(QLatin1String("user_email"));
             if (userEmail.isString())
                 CVLogInfo("`{}`: correcting email: <{}> => <{}>", name, model ? model->email() : QString(),
                           userEmail.toString());
             if (delegate()) {
                 if (CVSplashPageController* splash = delegate()->activateSplash())
                     splash->showConnecting();
             }
             // An answer that is no object, or has no string under user_email, leaves the typed
             // address in use.
             const QString email = userEmail.isString() ? userEmail.toString() : m_emailEdit->text();
             // Clearing a filled field also runs its textChanged handler, which works out the
             // button and the password notices again.
             m_passwordEdit->clear();
             if (model) {
                 // Set after the page switch: if the switch runs pageWillHide, that stores the
                 // typed address, and this puts the one from the answer over it before logIn()
                 // starts.
                 model->setEmail(email);
                 model->logIn();
             }
         }},
        {QStringLiteral("NODE_EXISTS"),
         [this, name](const QJsonValue&) {
             CVLogWarning("`{}`: node exists and wa were unable to delete it", name);
             notifyError(L("login-error-node-exists"));
         }},
        {QStringLiteral("unsupported_protocol"),
         [this](const QJsonValue&) {
             if (!delegate())
                 return;
             // The flag is set before the switch, so whatever activateUpgrade() runs already finds
             // it set.
             delegate()->setUpgradeRequired(true);
             delegate()->activateUpgrade();
         }},
        {QStringLiteral("NOT_REGISTERED"), redNotice("unknown-user-error")},
        {QStringLiteral("WRONG_PASSWORD"), redNotice("wrong-password-error")},
        {QStringLiteral("CONFIRM_REQUIRED"), [this](const QJsonValue&) { notifyInfo(L("confirm-required")); }},
        {QStringLiteral("PERMISSION_DENIED"), [](const QJsonValue&) { CVAlert::runUserBannedAlert(); }},
        {QStringLiteral("bad_certificate"), redNotice("ssl-error")},
        {QStringLiteral("wrong_local_time"), redNotice("ssl-time-error")},
    };
}
