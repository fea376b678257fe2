// A login typed into the login page runs through the real control library against both
// simulators over TLS: the web service registers this computer, the local service gets its
// certificate, and the application goes on to the account's devices; the web service's
// refusals stay on the login page with their notices.

#include "LoginRunFixture.h"

#include "model/Node.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesPageController.h"
#include "pages/CVDevicesView.h"

namespace {

// The outline's rows: each computer, then its devices indented.
QStringList OutlineRows(const CVDevicesModel& outline)
{
    QStringList rows;
    for (int i = 0; i < outline.rowCount(); ++i) {
        const QModelIndex computer = outline.index(i, 0);
        rows << computer.data().toString();
        for (int j = 0; j < outline.rowCount(computer); ++j)
            rows << "  " + outline.index(j, 0, computer).data().toString();
    }
    return rows;
}

TEST_F(LoginRun, TypedAccountReachesItsDevices)
{
    const QString email = QStringLiteral("demo@corvanti.example");
    const size_t from = log.lines().size();
    const int since = peers.Local().RecordCount();
    ASSERT_NO_FATAL_FAILURE(typeAndLogIn(email));

    const Json::Value forms = peers.WebForms(1);
    ASSERT_EQ(forms.size(), 1u) << log.all();
    EXPECT_EQ(forms[0]["@path"].asString(), "/nodes/add");
    EXPECT_EQ(forms[0]["@problems"].size(), 0u) << forms[0]["@problems"].toStyledString();
    EXPECT_EQ(forms[0]["email"].asString(), email.toStdString());
    EXPECT_EQ(forms[0]["password"].asString(), kPassword);
    EXPECT_EQ(forms[0]["hid"].asString(), "hid-login-run");

    // The library hands the issued certificate to the local service with the account's e-mail.
    const Json::Value certificate = peers.Local().WaitForRequest("set_certificate", 30, since);
    ASSERT_TRUE(certificate.isObject());
    EXPECT_EQ(certificate["message"]["email"].asString(), email.toStdString());
    EXPECT_NE(certificate["message"]["certificate"].asString().find("BEGIN CERTIFICATE"), std::string::npos);

    // The splash page waits for the service to finish the login.
    ASSERT_TRUE(waitUntil([this] { return model.loggedIn(); }, 30000)) << log.all();
    EXPECT_EQ(app.activePageController(), app.splashController);
    EXPECT_EQ(app.splashController->statusText(), L("splash-connecting"));
    EXPECT_EQ(model.email(), email);
    EXPECT_TRUE(login->passwordEdit()->text().isEmpty());

    // Logged in, the service reports so and sends the account's computers.
    for (const Json::Value& command : account["commands"])
        ASSERT_FALSE(peers.Local().SendCommand(command["cmd"].asString(), command["fields"]).empty());
    CVDevicesModel* outline = app.devicesController->devicesView()->devicesModel();
    // The application lists USB devices only: the serial port stays out.
    const QStringList expected = {QStringLiteral("This computer"), QStringLiteral("Workshop PC"), QStringLiteral("  Photos")};
    ASSERT_TRUE(waitUntil([&] {
        return app.activePageController() == app.devicesController && OutlineRows(*outline) == expected;
    }, 30000)) << OutlineRows(*outline).join(" | ").toStdString() << "\n" << log.all();

    const std::vector<std::string> switches = pageSwitches(from);
    ASSERT_FALSE(switches.empty());
    EXPECT_EQ(switches.front(), "Login => Splash");
    EXPECT_EQ(std::count(switches.begin(), switches.end(), "Splash => Devices"), 1) << log.all();
}

TEST_F(LoginRun, RefusalsStayOnThePageWithTheirNotice)
{
    const struct
    {
        const char* status;
        const char* noticeKey;
        const char* fieldToCorrect;
    } rows[] = {{"WRONG_PASSWORD", "wrong-password-error", "passwordEdit"},
                {"NOT_REGISTERED", "unknown-user-error", "emailEdit"}};
    const QString email = QStringLiteral("ann@example.com");
    int attempts = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        Json::Value answer;
        answer["status"] = row.status;
        ASSERT_TRUE(peers.Web().ScriptOne("status", answer));
        const size_t from = log.lines().size();
        const int since = peers.Local().RecordCount();
        ASSERT_NO_FATAL_FAILURE(typeAndLogIn(email));

        const Json::Value forms = peers.WebForms(++attempts);
        ASSERT_EQ(forms.size(), size_t(attempts));
        EXPECT_EQ(forms[attempts - 1]["@path"].asString(), "/nodes/add");
        EXPECT_EQ(forms[attempts - 1]["email"].asString(), email.toStdString());

        ASSERT_TRUE(waitUntil([&] { return notice() == L(row.noticeKey); }, 30000)) << notice().toStdString();
        EXPECT_EQ(login->notification()->notificationView()->type(), CVNotificationType::Red);
        EXPECT_TRUE(waitUntil([this] { return login->canHidePage() && login->emailEdit()->isEnabled(); }));
        EXPECT_EQ(app.activePageController(), login);
        EXPECT_EQ(login->emailEdit()->text(), email);
        EXPECT_EQ(login->passwordEdit()->text(), QString::fromLatin1(kPassword));
        QLineEdit* const field = login->page()->findChild<QLineEdit*>(QLatin1String(row.fieldToCorrect));
        EXPECT_TRUE(waitUntil([&] { return window.focusWidget() == field; }));
        EXPECT_FALSE(model.loggedIn());
        for (const std::string& line : pageSwitches(from))
            EXPECT_EQ(line, "Login => Login");
        Json::Value certificates;
        certificates["kind"] = "request";
        certificates["cmd"] = "set_certificate";
        certificates["since"] = since;
        EXPECT_EQ(peers.Local().Records(certificates).size(), 0u);
    }
}

// The web service does not answer: the notice says so and the keyboard is back in the password
// field, where Return tries again.
TEST_F(LoginRun, WithTheWebServiceDownTheKeyboardReturnsToThePassword)
{
    peers.Web().Stop();
    QTest::keyClicks(login->emailEdit(), QStringLiteral("ann@example.com"));
    QTest::keyClicks(login->passwordEdit(), QString::fromLatin1(kPassword));
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);
    ASSERT_FALSE(login->canHidePage());
    ASSERT_TRUE(waitUntil([this] { return login->canHidePage() && !notice().isEmpty(); }, 60000)) << log.all();
    EXPECT_EQ(notice(), L("https-connnection-error"));
    EXPECT_TRUE(waitUntil([this] { return window.focusWidget() == login->passwordEdit(); }));
    EXPECT_EQ(app.activePageController(), login);
}

} // namespace
