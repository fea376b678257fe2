// The login page offscreen: its checks as the user types, and the reaction to each result code
// of the login over a scripted bridge.

#include "LoginPageFixture.h"

#include "AccessibleNames.h"
#include "Alerts.h"
#include "controls/CVNotificationLabel.h"
#include "controls/HyperlinkTextField.h"
#include "pages/CVQueryPage.h"
#include "pages/CVSplashPageController.h"
#include "pages/CVUpgradePageController.h"

#include <QJsonObject>
#include <QLabel>

namespace {

// Drives the login page in a real window over a scripted bridge: keystrokes and clicks go in, and
// notices, focus, opened URLs, model state and recorded bridge calls are read back. The typing
// checks need no answer from the bridge. Login tests that read the notice or focus afterwards keep
// a fixed order: fill both fields, start the login, wait until the call is recorded, finish or
// fail it by its id, wait until canHidePage turns true, then call settle so the posted handler has
// run. The parameterized part repeats that path for a table of result codes.
TEST_F(LoginPage, ControlsCarryTheirNames)
{
    for (const char* name : {"emailEdit", "passwordEdit", "loginButton", "httpsProgress", "forgotLink", "signUpLink"})
        EXPECT_NE(login->page()->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(login->title(), L("login-title"));
    EXPECT_EQ(login->emailEdit()->placeholderText(), L("email-placeholder"));
    EXPECT_EQ(login->passwordEdit()->placeholderText(), L("password-placeholder"));
}

TEST_F(LoginPage, EveryControlOfTheWindowHasANameForScreenReaders)
{
    // Fields keep their names once typed into, when the placeholder is gone.
    type(login->emailEdit(), QStringLiteral("ann@"));
    type(login->passwordEdit(), QStringLiteral("pw"));
    ASSERT_FALSE(notice().isEmpty()) << "the notice's close button is one of the controls";
    EXPECT_EQ(UnnamedControls(&window), QStringList());
    EXPECT_EQ(login->emailEdit()->accessibleName(), L("email-placeholder"));
}

// The label's text, wrapped at its width, fits its height.
bool WhollyShown(const QLabel* label)
{
    const QRect inside = label->contentsRect();
    // Lays the text out at the label's inner width; the result may grow past the given rectangle,
    // which is how overflow is found. The width counts too, since a word too long to wrap sticks
    // out sideways: a 130 pixel word in a 100 pixel label gives a needed width of 130 and fails.
    const QRect needed = label->fontMetrics().boundingRect(inside, Qt::TextWordWrap | int(label->alignment()), label->text());
    return needed.height() <= inside.height() && needed.width() <= inside.width();
}

TEST_F(LoginPage, AtTheWindowsMinimumSizeNothingIsCutOrCovered)
{
    app.awakeFromNib();
    window.resize(window.minimumSize());
    // Lets the resize reach the layouts before the notice appears; the second call after
    // notifyError does the same for the notice itself.
    QCoreApplication::processEvents();
    QWidget* page = login->page();
    login->notifyError(L("login-error-node-exists"));
    QCoreApplication::processEvents();

    EXPECT_TRUE(WhollyShown(login->notification()->notificationView()->messageTextField()));
    const QRect title = login->page()->titleLabel()->geometry();
    EXPECT_TRUE(page->rect().contains(title));
    // Only direct children are compared, because their geometry is in the page's coordinates, as
    // the heading's is. Deeper widgets report positions relative to another parent.
    for (QWidget* other : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != login->page()->titleLabel() && other->isVisible()) {
            EXPECT_FALSE(other->geometry().intersects(title)) << other->objectName().toStdString() << " covers the heading";
        }
    }

    app.activateSplash();
    QCoreApplication::processEvents();
    QWidget* splash = app.splashController->view();
    const QLabel* copyright = splash->findChild<QLabel*>(QStringLiteral("bottomLabel"));
    ASSERT_NE(copyright, nullptr);
    EXPECT_TRUE(WhollyShown(copyright));
    EXPECT_TRUE(splash->rect().contains(copyright->geometry()));
    // QRect::bottom() is the last row inside the rectangle, hence the - 1. With a splash height of
    // 400 and a label bottom of 391, 400 - 1 - 391 = 8, which are the free rows 392 to 399.
    EXPECT_GE(splash->height() - 1 - copyright->geometry().bottom(), 8) << "clear of the window's bottom edge";
}

TEST_F(LoginPage, PasswordNeverShowsItsText)
{
    type(login->passwordEdit(), QStringLiteral("hunter22"));
    EXPECT_EQ(login->passwordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->passwordEdit()->displayText().contains(QStringLiteral("hunter")), false);
}

TEST_F(LoginPage, EmailWithoutDomainDisablesAndNotifiesUntilCleared)
{
    // A valid password goes in first, so the e-mail address is the only thing left that can
    // disable the button.
    type(login->passwordEdit(), QStringLiteral("secret"));
    type(login->emailEdit(), QStringLiteral("ann@"));
    EXPECT_FALSE(login->loginButton()->isEnabled());
    EXPECT_EQ(notice(), L("invalid-email-error"));
    EXPECT_EQ(noticeType(), CVNotificationType::Blue);
    // An empty field raises no notice; only an address that was begun and is incomplete does.
    login->emailEdit()->clear();
    EXPECT_EQ(notice(), QString());
    type(login->emailEdit(), QStringLiteral("ann@example.com"));
    EXPECT_TRUE(login->loginButton()->isEnabled());
}

TEST_F(LoginPage, PasswordNoticesFollowTheTyping)
{
    type(login->emailEdit(), QStringLiteral("ann@example.com"));
    // Three characters are one below the minimum of four: "abc" is refused, and the "d" typed next
    // makes "abcd", which is accepted.
    type(login->passwordEdit(), QStringLiteral("abc"));
    EXPECT_FALSE(login->loginButton()->isEnabled());
    EXPECT_EQ(notice(), L("password-too-short-error").replace(QStringLiteral("{num}"), QStringLiteral("4")));
    // If the localized text had no {num}, the replacement above would change nothing and the
    // comparison could still pass; this makes sure the number is really shown.
    EXPECT_TRUE(notice().contains(QLatin1Char('4')));
    // keyClicks appends to the field, whereas the fixture's type() clears it first.
    QTest::keyClicks(login->passwordEdit(), QStringLiteral("d"));
    EXPECT_TRUE(login->loginButton()->isEnabled());
    EXPECT_EQ(notice(), QString());
    // Five characters satisfy the length rule, so the space alone disables the button here.
    type(login->passwordEdit(), QStringLiteral("ab cd"));
    EXPECT_FALSE(login->loginButton()->isEnabled());
    EXPECT_EQ(notice(), L("password-with-spaces-error"));
    // Short and spaced at once: the spaces notice wins the one bar.
    type(login->passwordEdit(), QStringLiteral("a b"));
    EXPECT_EQ(notice(), L("password-with-spaces-error"));
}

TEST_F(LoginPage, FocusGoesToTheFirstFieldThatNeedsIt)
{
    // The order is an invalid e-mail address first, then an empty password, then the button once
    // both are filled in. The test relies on the password field starting out empty.
    login->emailEdit()->setText(QStringLiteral("ann"));
    EXPECT_TRUE(login->becomeFirstResponder());
    // The window's focusWidget is asked instead of the field's hasFocus, which would also depend
    // on the window being active.
    EXPECT_EQ(window.focusWidget(), login->emailEdit());
    login->emailEdit()->setText(QStringLiteral("ann@example.com"));
    EXPECT_TRUE(login->becomeFirstResponder());
    EXPECT_EQ(window.focusWidget(), login->passwordEdit());
    login->passwordEdit()->setText(QStringLiteral("secret"));
    EXPECT_TRUE(login->becomeFirstResponder());
    EXPECT_EQ(window.focusWidget(), login->loginButton());
}

TEST_F(LoginPage, EmailComesFromTheModelAndGoesBackToIt)
{
    // Leaving the page stores the field's text, so the model's address is set while away.
    app.activateSplash();
    model.setEmail(QStringLiteral("bob@example.com"));
    // Activating the page is the step that copies the model's address into the field.
    app.activateLogin();
    EXPECT_EQ(login->emailEdit()->text(), QStringLiteral("bob@example.com"));
    type(login->emailEdit(), QStringLiteral("carol@example.com"));
    app.activateSplash();
    EXPECT_EQ(model.email(), QStringLiteral("carol@example.com"));
}

TEST_F(LoginPage, ReturnInTheEmailFieldMovesOnReturnInThePasswordLogsIn)
{
    type(login->emailEdit(), QStringLiteral("ann@example.com"));
    type(login->passwordEdit(), QStringLiteral("secret"));
    // Key events sent to a field by the test need not move the focus, so the starting point is set
    // explicitly.
    login->emailEdit()->setFocus();
    QTest::keyClick(login->emailEdit(), Qt::Key_Return);
    EXPECT_EQ(window.focusWidget(), login->passwordEdit());
    // canHidePage is false while a login runs, so true here means that Return started none.
    EXPECT_TRUE(login->canHidePage()) << "no login from the e-mail field";

    QTest::keyClick(login->passwordEdit(), Qt::Key_Return);
    EXPECT_FALSE(login->canHidePage());
    ASSERT_TRUE(bridge.waitForCalls(1));
    // This code sends the focus back to the e-mail field, so the last check sees a real move away
    // from the password field.
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "NOT_REGISTERED"}});
    ASSERT_TRUE(waitUntil([&] { return login->canHidePage(); }));
    settle();
    EXPECT_EQ(window.focusWidget(), login->emailEdit()) << "the address the service does not know";
}

TEST_F(LoginPage, EscapeHidesTheNotice)
{
    type(login->emailEdit(), QStringLiteral("ann@"));
    ASSERT_EQ(notice(), L("invalid-email-error"));
    // The address stays invalid, yet Escape alone takes the bar away and leaves the text as it
    // was.
    QTest::keyClick(login->emailEdit(), Qt::Key_Escape);
    EXPECT_EQ(notice(), QString());
    EXPECT_EQ(login->emailEdit()->text(), QStringLiteral("ann@"));
}

// The logout's answer comes while the page shown runs an operation and cannot be left.
TEST_F(LoginPage, LogOutDuringARunningLoginKeepsThePage)
{
    // The logout needs a local node: its id is the first argument of the bridge call expected
    // below.
    model.logIn();
    model.setLocalNode(model.addNodeWithId(QStringLiteral("node-7")));
    type(login->emailEdit(), QStringLiteral("ann@example.com"));
    type(login->passwordEdit(), QStringLiteral("secret"));
    login->login();
    ASSERT_TRUE(bridge.waitForCalls(1));
    app.logOut();
    ASSERT_TRUE(bridge.waitForCalls(2));
    EXPECT_EQ(bridge.calls().back(), "CV_LogoutComputerAsync(node-7,-1)");
    // lastId now belongs to the logout, the second call, so the logout is answered while the login
    // is still pending.
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}});
    ASSERT_TRUE(waitUntil([&] { return !model.loggedIn(); }));
    settle();
    // The model is logged out by now, but the page must stay because its own operation has not
    // ended.
    EXPECT_EQ(app.activePageController(), login);
    EXPECT_FALSE(login->canHidePage());

    // The login was the first call, so it is finished by id 1; lastId would name the logout again.
    bridge.finish(1, QJsonObject{{"error", "NOT_REGISTERED"}});
    ASSERT_TRUE(waitUntil([&] { return login->canHidePage(); }));
}

TEST_F(LoginPage, LinksOpenWithTheTypedEmail)
{
    OpenedUrls opened;
    login->emailEdit()->setText(QStringLiteral("ann@example.com"));
    // The given address is kept here and the field's text is added as the email parameter, with
    // "@" percent-encoded as %40.
    login->linkClicked(login->forgotLink(), QUrl(QStringLiteral("https://example.com/reset")));
    ASSERT_EQ(opened.urls().size(), 1);
    EXPECT_EQ(opened.urls().front(), QStringLiteral("https://example.com/reset?email=ann%40example.com"));
}

// A click on each link, where it is drawn, opens its own page of the web site.
TEST_F(LoginPage, EachLinkOpensItsOwnPage)
{
    const struct
    {
        HyperlinkTextField* field;
        const char* path;
    } cases[] = {{login->forgotLink(), "/recovery/mac"}, {login->signUpLink(), "/registration/mac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Created anew for each link, so the expected count is 1 both times and no URL of the
        // previous link remains in the list.
        OpenedUrls opened;
        const QList<HyperlinkTextField::LinkEntry> links = c.field->hyperlinkInfos();
        ASSERT_EQ(links.size(), 1);
        QTest::mouseClick(c.field, Qt::LeftButton, {}, links.front().rect.center().toPoint());
        ASSERT_EQ(opened.urls().size(), 1);
        // Only the path is compared, which keeps the check independent of the host and of any
        // query such as the e-mail address.
        EXPECT_EQ(QUrl(opened.urls().front()).path(), QString::fromLatin1(c.path));
    }
}

// One login answered with each result code: what the page, the router and the model do.
struct ResultCase
{
    // Serves both as the error value sent by the bridge and as the test's name suffix, so it must
    // be unique and hold only letters, digits and underscores.
    const char* code;
    const char* noticeKey; // nullptr: no notice on the login page
    // Read only when noticeKey is set; in the rows without a notice the value has no effect.
    CVNotificationType noticeType;
    const char* focus; // the field with the keyboard afterwards; nullptr: the page is left
};

// LoginPage already derives from a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoginResult : public LoginPage, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(LoginResult, EachCodeHasItsReaction)
{
    const ResultCase& c = GetParam();
    // The alert script and the log capture are set up before the login starts, so that they cover
    // the whole exchange.
    CVAlert::Script alerts;
    SpdlogCapture log;
    type(login->emailEdit(), QStringLiteral("ann@example.com"));
    type(login->passwordEdit(), QStringLiteral("secret"));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(bridge.waitForCalls(1));
    EXPECT_EQ(bridge.calls().back(), "CV_LoginComputerAsync(ann@example.com,secret,-1)");
    // Until the bridge answers, the page cannot be left, both fields and the button are disabled
    // and the progress indicator shows. The checks after settle confirm that this state is undone.
    EXPECT_FALSE(login->canHidePage());
    EXPECT_FALSE(login->emailEdit()->isEnabled());
    EXPECT_FALSE(login->passwordEdit()->isEnabled());
    EXPECT_FALSE(login->loginButton()->isEnabled());
    EXPECT_FALSE(login->httpsProgress()->isHidden());

    bridge.finish(bridge.lastId(), QJsonObject{{"error", QString::fromLatin1(c.code)}});
    ASSERT_TRUE(waitUntil([&] { return login->canHidePage(); }));
    settle();
    EXPECT_TRUE(login->httpsProgress()->isHidden());
    const QString code = QString::fromLatin1(c.code);

    if (c.noticeKey) {
        EXPECT_EQ(notice(), L(c.noticeKey));
        EXPECT_EQ(noticeType(), c.noticeType);
    }
    // Comparing two booleans tests both directions: the code named here must cause the effect, and
    // every other row must not. The following lines use the same form for the model, the alert and
    // the log.
    EXPECT_EQ(app.activePageController() == app.upgradeController, code == "unsupported_protocol");
    EXPECT_EQ(app.upgradeRequired(), code == "unsupported_protocol");
    EXPECT_EQ(model.loggedIn(), code == "OK");
    EXPECT_EQ(alerts.shown().size(), code == "PERMISSION_DENIED" ? 1 : 0);
    EXPECT_EQ(log.count("warning|`login:`: node exists and wa were unable to delete it"), code == "NODE_EXISTS" ? 1u : 0u);
    // Success moves on to the splash page, stores the address and empties the password field.
    // After any other code both texts remain, so the user can correct one and try again.
    if (code == "OK") {
        EXPECT_EQ(app.activePageController(), app.splashController);
        EXPECT_EQ(app.splashController->statusText(), L("splash-connecting"));
        EXPECT_EQ(model.email(), QStringLiteral("ann@example.com"));
        EXPECT_TRUE(login->passwordEdit()->text().isEmpty());
    } else {
        EXPECT_EQ(login->emailEdit()->text(), QStringLiteral("ann@example.com"));
        EXPECT_EQ(login->passwordEdit()->text(), QStringLiteral("secret"));
        EXPECT_TRUE(login->emailEdit()->isEnabled());
    }
    if (c.focus) {
        EXPECT_EQ(window.focusWidget(), login->page()->findChild<QLineEdit*>(QLatin1String(c.focus)));
    }
    // The typed password must not reach any captured log line. The search is meaningful because
    // neither the address nor any code in the table contains that word.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// PERMISSION_DENIED answers with an alert instead of a notice, and CONFIRM_REQUIRED is the one row
// that expects a blue notice. SOMETHING_ELSE stands for a code without a reaction of its own,
// which ends in the general https-operation-error.
INSTANTIATE_TEST_SUITE_P(Table, LoginResult, ::testing::Values(
    ResultCase{"OK", nullptr, CVNotificationType::Red, nullptr},
    ResultCase{"NODE_EXISTS", "login-error-node-exists", CVNotificationType::Red, "passwordEdit"},
    ResultCase{"unsupported_protocol", nullptr, CVNotificationType::Red, nullptr},
    ResultCase{"NOT_REGISTERED", "unknown-user-error", CVNotificationType::Red, "emailEdit"},
    ResultCase{"WRONG_PASSWORD", "wrong-password-error", CVNotificationType::Red, "passwordEdit"},
    ResultCase{"CONFIRM_REQUIRED", "confirm-required", CVNotificationType::Blue, "passwordEdit"},
    ResultCase{"PERMISSION_DENIED", nullptr, CVNotificationType::Red, "emailEdit"},
    ResultCase{"bad_certificate", "ssl-error", CVNotificationType::Red, "passwordEdit"},
    ResultCase{"wrong_local_time", "ssl-time-error", CVNotificationType::Red, "passwordEdit"},
    ResultCase{"timeout", "https-connection-timeout", CVNotificationType::Red, "passwordEdit"},
    ResultCase{"http_connection_error", "https-connnection-error", CVNotificationType::Red, "passwordEdit"},
    ResultCase{"SOMETHING_ELSE", "https-operation-error", CVNotificationType::Red, "passwordEdit"}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.code); });

TEST_F(LoginPage, ServerCorrectedEmailIsStoredAndLogged)
{
    SpdlogCapture log;
    // The model starts with the same spelling as the field, so the lower-case address at the end
    // can only come from the user_email in the answer.
    model.setEmail(QStringLiteral("Ann@Example.com"));
    type(login->emailEdit(), QStringLiteral("Ann@Example.com"));
    type(login->passwordEdit(), QStringLiteral("secret"));
    login->login();
    ASSERT_TRUE(bridge.waitForCalls(1));
    bridge.finish(bridge.lastId(), QJsonObject{{"error", "OK"}, {"user_email", "ann@example.com"}});
    // Waits for the model and not for the page, because the checks that follow read the model and
    // the log.
    ASSERT_TRUE(waitUntil([&] { return model.loggedIn(); }));
    EXPECT_EQ(model.email(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(log.count("info|`login:`: correcting email: <Ann@Example.com> => <ann@example.com>"), 1u);
}

TEST_F(LoginPage, OfflineBridgeEndsInTheGenericNotice)
{
    type(login->emailEdit(), QStringLiteral("ann@example.com"));
    type(login->passwordEdit(), QStringLiteral("secret"));
    login->login();
    ASSERT_TRUE(bridge.waitForCalls(1));
    // The call fails outright and brings no result code. The page reacts as it does to an unknown
    // code: the general notice, with the focus on the password.
    bridge.fail(bridge.lastId(), QStringLiteral("offline"));
    ASSERT_TRUE(waitUntil([&] { return login->canHidePage(); }));
    settle();
    EXPECT_EQ(notice(), L("https-operation-error"));
    EXPECT_EQ(window.focusWidget(), login->passwordEdit());
}

} // namespace
