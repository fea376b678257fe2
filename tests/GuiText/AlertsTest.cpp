/*
 * Runs the alerts of CVAlert in two ways. Under a CVAlert::Script an alert is recorded and
 * answered without a dialog, so title, text, buttons, style and result can be compared; without
 * one, runModal shows a real QMessageBox that a WhenShown callback answers by key or mouse. The
 * fixture first writes a text table in which a text is its own key or a short template, and sets
 * the web site address that the support link is built from. A script must exist, with its answer
 * set, before the alert runs, and a WhenShown before runModal, which blocks until the dialog
 * closes.
 */
#include "Alerts.h"
#include "LocalizerFixture.h"
#include "OpenedUrls.h"
#include "settings/WebSiteSettings.h"
#include "WhenShown.h"

#include "GlobalSettingsFile.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

using corvanti::testing::GlobalSettingsFile;
using Style = CVAlert::Style;

namespace {

// Texts that SetUp fills with "T:" and the key itself. The two remote driver keys are also in the
// templates below, whose texts replace these.
const char* const kAlertKeys[] = {
    "ok-button", "button-ok", "cancel.button", "contact-support-button", "login-failed-title", "login-failed-text",
    "no-driver-title", "no-driver-usb-remote", "no-driver-serial-remote", "no-driver-usb-local",
    "no-driver-serial-local", "remove-talvex-title", "remove-talvex-text", "invite/add-user.title",
    "invite/add-user/send-email.button", "invite/myself.title", "invite/myself.text",
    "invite/already-added.alert/.title",
};
// Texts with placeholders.
const char* const kAlertTemplates[][2] = {
    {"no-driver-usb-remote", "usb on {name}"},
    {"no-driver-serial-remote", "serial on {name}"},
    {"invite/add-user.text", "add {email}?"},
    {"invite/already-added.alert/accepted.text", "{email} accepted"},
    {"invite/already-added.alert/sent.text", "{email} invited"},
};

// The address opened by the support button: the site and the source "t" both come from the values
// stored in SetUp, the rest is fixed.
const char* const kSupport = "https://site.test/contacts/?utm_source=t&utm_medium=software&utm_campaign=softwaretracking";

// One alert and what it must show and do. The answer is the result given to the alert: 1000 for
// its first button, 1001 for its second. The opened list holds the addresses that this answer
// leads to, and is empty when nothing may open.
struct AlertCase
{
    const char* name;
    std::function<void()> run;
    int answer;
    QString title;
    QString text;
    QStringList buttons;
    Style style;
    QStringList opened;
};

// The text that SetUp stores for a key: T("ok-button") is "T:ok-button". A check against it fails
// if the alert looks up another key.
QString T(const char* key)
{
    return QStringLiteral("T:") + QLatin1String(key);
}

// A name or address as the alerts show it: isolated from the text around it.
QString I(const char* outside)
{
    // U+2068 opens an isolate whose direction follows its first strong letter, and U+2069 closes
    // it.
    return QChar(0x2068) + QLatin1String(outside) + QChar(0x2069);
}

// The order matters: OK is first and answers 1000, contact support is second and answers 1001.
const QStringList kContactButtons{T("ok-button"), T("contact-support-button")};

} // namespace

class Alerts : public LocalizerFixture
{
protected:
    void SetUp() override
    {
        LocalizerFixture::SetUp();
        // Every text names its key, so each check shows which key the alert used.
        QJsonObject texts;
        for (const char* key : kAlertKeys)
            texts.insert(QLatin1String(key), T(key));
        // Runs after the plain keys, since inserting a key again replaces its value:
        // "no-driver-usb-remote" ends as "usb on {name}", not as "T:no-driver-usb-remote".
        for (const auto& entry : kAlertTemplates)
            texts.insert(QLatin1String(entry[0]), QString::fromLatin1(entry[1]));
        WriteTable("en", "Localizable", texts);
        GlobalSettingsFile::Instance().Set(WebSiteSettings::Key::web_site_url, "https://site.test");
        GlobalSettingsFile::Instance().Set(WebSiteSettings::Key::utm_source, "t");
    }
    void TearDown() override
    {
        // The settings object is shared by the tests of the process, so the values set here must
        // not stay behind for the next one.
        GlobalSettingsFile::Instance().Reset();
        LocalizerFixture::TearDown();
    }
};

TEST_F(Alerts, EveryAlertShowsItsKeysAndButtonsAndActsOnTheAnswer)
{
    const AlertCase cases[] = {
        {"ok", [] { CVAlert::runOkAlertWithTitle("Given title", "Given text"); }, 1000,
         "Given title", "Given text", {T("ok-button")}, Style::Warning, {}},
        {"contact support, ok", [] { CVAlert::runContactSupportAlertWithTitle("t", "x", Style::Informational); }, 1000,
         "t", "x", kContactButtons, Style::Informational, {}},
        {"contact support, contact", [] { CVAlert::runContactSupportAlertWithTitle("t", "x", Style::Warning); }, 1001,
         "t", "x", kContactButtons, Style::Warning, {kSupport}},
        {"user banned", [] { CVAlert::runUserBannedAlert(); }, 1001,
         T("login-failed-title"), T("login-failed-text"), kContactButtons, Style::Critical, {kSupport}},
        {"no driver, usb, remote", [] { CVAlert::runNoDriverAlertUsb(true, QString("Box")); }, 1000,
         T("no-driver-title"), "usb on " + I("Box"), kContactButtons, Style::Critical, {}},
        {"no driver, serial, remote", [] { CVAlert::runNoDriverAlertUsb(false, QString("Box")); }, 1001,
         T("no-driver-title"), "serial on " + I("Box"), kContactButtons, Style::Critical, {kSupport}},
        {"no driver, usb, local", [] { CVAlert::runNoDriverAlertUsb(true, std::nullopt); }, 1000,
         T("no-driver-title"), T("no-driver-usb-local"), kContactButtons, Style::Critical, {}},
        {"no driver, serial, local", [] { CVAlert::runNoDriverAlertUsb(false, std::nullopt); }, 1000,
         T("no-driver-title"), T("no-driver-serial-local"), kContactButtons, Style::Critical, {}},
        {"remove talvex", [] { CVAlert::runRemoveTalvexAlert(); }, 1001,
         T("remove-talvex-title"), T("remove-talvex-text"), kContactButtons, Style::Critical, {kSupport}},
        {"unknown user, send", [] { CVAlert::runInviteAlert_unknownUser("a.b+c@d.ef"); }, 1000,
         T("invite/add-user.title"), "add " + I("a.b+c@d.ef") + "?", {T("invite/add-user/send-email.button"), T("cancel.button")},
         Style::Warning, {"mailto:a.b+c@d.ef"}},
        {"unknown user, cancel", [] { CVAlert::runInviteAlert_unknownUser("a@d.ef"); }, 1001,
         T("invite/add-user.title"), "add " + I("a@d.ef") + "?", {T("invite/add-user/send-email.button"), T("cancel.button")},
         Style::Warning, {}},
        {"unknown user, no valid link", [] { CVAlert::runInviteAlert_unknownUser("a b@d.ef"); }, 1000,
         T("invite/add-user.title"), "add " + I("a b@d.ef") + "?", {T("invite/add-user/send-email.button"), T("cancel.button")},
         Style::Warning, {}},
        {"myself", [] { CVAlert::runInviteAlert_cantInviteSelf(); }, 1000,
         T("invite/myself.title"), T("invite/myself.text"), {T("ok-button")}, Style::Warning, {}},
        {"already added, accepted", [] { CVAlert::runInviteAlreadyAddedAlert_user("x@y.zz", true); }, 1000,
         T("invite/already-added.alert/.title"), I("x@y.zz") + " accepted", {T("ok-button")}, Style::Warning, {}},
        {"already added, sent", [] { CVAlert::runInviteAlreadyAddedAlert_user("x@y.zz", false); }, 1000,
         T("invite/already-added.alert/.title"), I("x@y.zz") + " invited", {T("ok-button")}, Style::Warning, {}},
    };
    for (const AlertCase& c : cases) {
        // Both recorders are made anew for each case, so their lists start empty and no answer is
        // left over from the case before.
        OpenedUrls opened;
        CVAlert::Script script;
        script.setNextAnswer(c.answer);
        c.run();
        // Stops the test here if nothing was shown, because front() needs a list that is not
        // empty.
        ASSERT_EQ(script.shown().size(), 1) << c.name;
        const CVAlert::Shown& shown = script.shown().front();
        EXPECT_EQ(shown.title, c.title) << c.name;
        EXPECT_EQ(shown.text, c.text) << c.name;
        EXPECT_EQ(shown.buttons, c.buttons) << c.name;
        EXPECT_EQ(shown.style, c.style) << c.name;
        EXPECT_EQ(shown.answer, c.answer) << c.name;
        EXPECT_EQ(opened.urls(), c.opened) << c.name;
    }
}

TEST_F(Alerts, NamesChosenElsewhereAreIsolated)
{
    // U+202E turns the letters after it around, so "gpj.exe" would be displayed as "exe.jpg". The
    // alerts must drop it and wrap what remains.
    const QString evil = QString::fromUtf16(u"\u202Egpj.exe");
    const QString isolated = QString::fromUtf16(u"\u2068gpj.exe\u2069");
    // One script records all three alerts, so the positions below follow the order of the calls.
    CVAlert::Script script;
    CVAlert::runNoDriverAlertUsb(true, evil);
    CVAlert::runInviteAlert_unknownUser(evil);
    CVAlert::runInviteAlreadyAddedAlert_user(evil, true);
    ASSERT_EQ(script.shown().size(), 3);
    EXPECT_EQ(script.shown().at(0).text, "usb on " + isolated);
    EXPECT_EQ(script.shown().at(1).text, "add " + isolated + "?");
    EXPECT_EQ(script.shown().at(2).text, isolated + " accepted");
}

TEST_F(Alerts, BuildersMakeAlertsThatAreNotShownUntilRun)
{
    CVAlert::Script script;
    std::unique_ptr<CVAlert> two = CVAlert::alertWithTitle("Uninstall", "Sure?", "Yes", "No");
    std::unique_ptr<CVAlert> bare = CVAlert::alertWithTitle("Done", "Bye");
    EXPECT_EQ(two->buttons(), QStringList({"Yes", "No"}));
    EXPECT_EQ(two->style(), Style::Warning);
    EXPECT_TRUE(bare->buttons().isEmpty());
    EXPECT_TRUE(script.shown().isEmpty());

    // The answer serves one alert only: the next one run under this script falls back to its
    // default button.
    script.setNextAnswer(CVAlert::SecondButtonReturn);
    EXPECT_EQ(two->runModal(), 1001);
    // Without a scripted answer the default button answers; an alert without buttons gets OK.
    bare->setStyle(Style::Informational);
    EXPECT_EQ(bare->runModal(), 1000);
    ASSERT_EQ(script.shown().size(), 2);
    // The button added to an alert without any uses the key "button-ok", while the ready-made
    // alerts use "ok-button".
    EXPECT_EQ(script.shown().at(1).buttons, QStringList({T("button-ok")}));
    EXPECT_EQ(script.shown().at(1).style, Style::Informational);
}

TEST_F(Alerts, TheLatestScriptAnswersAndTheOuterOneResumes)
{
    CVAlert::Script outer;
    {
        CVAlert::Script inner;
        CVAlert::runInviteAlert_cantInviteSelf();
        EXPECT_EQ(inner.shown().size(), 1);
    }
    // The inner script is gone, so this alert reaches the outer one. Its count of 1 also shows
    // that the alert inside the block was not recorded twice.
    CVAlert::runInviteAlert_cantInviteSelf();
    EXPECT_EQ(outer.shown().size(), 1);
}

// Clicks the button with exactly this text; when no button has it, nothing is clicked.
void ClickButton(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            QTest::mouseClick(button, Qt::LeftButton);
}

// The dialog itself, answered through the keyboard and the mouse as a user would.
TEST_F(Alerts, TheDialogMapsButtonsToResults)
{
    const struct
    {
        const char* how;
        std::function<void(QMessageBox*)> press;
        int expected;
    } cases[] = {
        {"return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 1000},
        {"escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 1001},
        {"click second", [](QMessageBox* box) { ClickButton(box, "Second"); }, 1001},
        {"click first", [](QMessageBox* box) { ClickButton(box, "First"); }, 1000},
    };
    for (const auto& c : cases) {
        // No script exists in this test, so runModal opens the real dialog.
        std::unique_ptr<CVAlert> alert = CVAlert::alertWithTitle("Title", "Text", "First", "Second");
        QStringList seen;
        WhenShown<QMessageBox> answer([&](QMessageBox* box) {
            // The titles are collected before the press closes the dialog. Their count of two
            // shows that the callback ran and that no further button was added.
            for (QAbstractButton* button : box->buttons())
                seen.append(button->text());
            c.press(box);
        });
        EXPECT_EQ(alert->runModal(), c.expected) << c.how;
        EXPECT_EQ(seen.size(), 2) << c.how;
    }
}

// A title or text with markup (a computer name chosen by another account) is shown as typed:
// no link to click, no bold.
TEST_F(Alerts, TheDialogShowsMarkupAsPlainText)
{
    const QString title = "<a href=\"https://evil.test\">Box</a>";
    const QString text = "<b>lab</b> <img src=\"x\">";
    std::unique_ptr<CVAlert> alert = CVAlert::alertWithTitle(title, text, "First", "Second");
    QStringList plainShown;
    QStringList otherShown;
    WhenShown<QMessageBox> answer([&](QMessageBox* box) {
        // Searches the labels of the box itself, since a label left on Qt's automatic format would
        // take text with tags for rich text. Empty labels are passed over, as they show no text.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            (label->textFormat() == Qt::PlainText ? plainShown : otherShown).append(label->text());
        }
        // Closes the dialog once the labels are read; until then runModal does not return.
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(alert->runModal(), 1000);
    EXPECT_TRUE(plainShown.contains(title)) << plainShown.join(" | ").toStdString();
    EXPECT_TRUE(plainShown.contains(text)) << plainShown.join(" | ").toStdString();
    EXPECT_TRUE(otherShown.isEmpty()) << otherShown.join(" | ").toStdString();
}
