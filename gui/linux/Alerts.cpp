/*
 * Turns a title, a text and up to two buttons into a modal question and gives back a code for the
 * button pressed. The static run operations look up their texts, build a CVAlert and pass through
 * runModal, which hands the alert to the active Script if there is one and otherwise shows a
 * message box. Two function statics are shared by all of them: the active Script and the window
 * that boxes open over. Names and addresses go through isolatedText before they are put into a
 * sentence.
 */
#include "Alerts.h"

#include "CorvantiSite.h"
#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "text/StringExtras.h"
#include "platform/DesktopIdentity.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {

// Returned by reference, so that a Script can put itself in and take itself out. Null means that
// alerts are really shown.
CVAlert::Script*& ActiveScript()
{
    static CVAlert::Script* script = nullptr;
    return script;
}

// The QPointer becomes null when the window is destroyed, so a later box gets no parent instead of
// a dangling one.
QPointer<QWidget>& MainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The box has its size only once its show event laid it out: it is placed then, before it is
// mapped.
class PlacedMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        placeOverMainWindow(*this);
    }
};

QString L(const char* key)
{
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}

// Warning leaves the switch for the last return, which also answers for a value outside the enum.
QMessageBox::Icon IconOf(CVAlert::Style style)
{
    switch (style) {
    case CVAlert::Style::Informational:
        return QMessageBox::Information;
    case CVAlert::Style::Critical:
        return QMessageBox::Critical;
    case CVAlert::Style::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// Needs at least one button, which runModal sees to. The result is 1000 plus the button's
// position: the second of two has index 1 and gives 1001. When no button of the list was clicked,
// indexOf gives -1 and the last button is taken as the answer.
int RunBox(const CVAlert& alert)
{
    PlacedMessageBox box(IconOf(alert.style()), ApplicationDisplayName(), alert.title(), QMessageBox::NoButton, MainWindow());
    // Set before the labels are gone through below, because the box makes the label for this text
    // only here.
    box.setInformativeText(alert.text());
    // Alerts carry names and addresses chosen elsewhere: they are shown as typed, never as markup.
    // The box passes its format on to the title's label only, so every label gets it.
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons()) {
        // The first button is the default; the second answers Escape, as a cancel would.
        QPushButton* button = box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        // The list grows at the end of each pass, so it is empty here for the first title only.
        if (buttons.isEmpty())
            box.setDefaultButton(button);
        buttons.append(button);
    }
    box.exec();
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    return CVAlert::FirstButtonReturn + int(pressed < 0 ? buttons.size() - 1 : pressed);
}

// Only the second button leads to the contact page; OK just closes the alert.
void RunContactSupport(const QString& title, const QString& text, CVAlert::Style style)
{
    std::unique_ptr<CVAlert> alert = CVAlert::alertWithTitle(title, text, L("ok-button"), L("contact-support-button"));
    alert->setStyle(style);
    if (alert->runModal() == CVAlert::SecondButtonReturn)
        CorvantiSite::contactSupport();
}

} // namespace

std::unique_ptr<CVAlert> CVAlert::alertWithTitle(const QString& title, const QString& text)
{
    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<CVAlert>(new CVAlert(title, text));
}

std::unique_ptr<CVAlert> CVAlert::alertWithTitle(const QString& title, const QString& text,
                                                 const QString& defaultButton, const QString& secondButton)
{
    std::unique_ptr<CVAlert> alert = alertWithTitle(title, text);
    alert->addButton(defaultButton);
    alert->addButton(secondButton);
    return alert;
}

void CVAlert::addButton(const QString& title)
{
    m_buttons.append(title);
}

int CVAlert::runModal()
{
    // Done before the script is asked, so that a recorded alert lists the OK button too.
    if (m_buttons.isEmpty())
        addButton(Localizer::okButtonTitle());
    if (Script* script = ActiveScript()) {
        // Answers are used up in the order they were set: after one setNextAnswer(1001), the first
        // alert returns 1001 and the next one 1000. The value is not compared with the number of
        // buttons.
        const int answer = script->m_answers.isEmpty() ? FirstButtonReturn : script->m_answers.takeFirst();
        script->m_shown.append(Shown{m_title, m_text, m_buttons, m_style, answer});
        return answer;
    }
    return RunBox(*this);
}

void CVAlert::runOkAlertWithTitle(const QString& title, const QString& text)
{
    std::unique_ptr<CVAlert> alert = alertWithTitle(title, text);
    alert->addButton(L("ok-button"));
    alert->runModal();
}

void CVAlert::runContactSupportAlertWithTitle(const QString& title, const QString& text, Style style)
{
    RunContactSupport(title, text, style);
}

void CVAlert::runUserBannedAlert()
{
    RunContactSupport(L("login-failed-title"), L("login-failed-text"), Style::Critical);
}

// The presence of a name picks the remote text, even if the name is empty. With usb true and a
// name given, the key is "no-driver-usb-remote".
void CVAlert::runNoDriverAlertUsb(bool usb, const std::optional<QString>& remoteNodeName)
{
    QString text;
    if (remoteNodeName)
        text = s(L(usb ? "no-driver-usb-remote" : "no-driver-serial-remote"), "{name}", isolatedText(*remoteNodeName));
    else
        text = L(usb ? "no-driver-usb-local" : "no-driver-serial-local");
    RunContactSupport(L("no-driver-title"), text, Style::Critical);
}

void CVAlert::runRemoveTalvexAlert()
{
    RunContactSupport(L("remove-talvex-title"), L("remove-talvex-text"), Style::Critical);
}

void CVAlert::runInviteAlert_unknownUser(const QString& email)
{
    std::unique_ptr<CVAlert> alert = alertWithTitle(L("invite/add-user.title"),
                                                    s(L("invite/add-user.text"), "{email}", isolatedText(email)),
                                                    L("invite/add-user/send-email.button"),
                                                    Localizer::cancelButtonTitle());
    if (alert->runModal() != FirstButtonReturn)
        return;
    // The address is appended as it is; an address that does not make a valid URL opens nothing.
    const QUrl mail(QStringLiteral("mailto:") + email, QUrl::StrictMode);
    if (mail.isValid())
        CorvantiSite::openExternal(mail);
}

void CVAlert::runInviteAlert_cantInviteSelf()
{
    runOkAlertWithTitle(L("invite/myself.title"), L("invite/myself.text"));
}

void CVAlert::runInviteAlreadyAddedAlert_user(const QString& email, bool accepted)
{
    const char* textKey = accepted ? "invite/already-added.alert/accepted.text" : "invite/already-added.alert/sent.text";
    runOkAlertWithTitle(L("invite/already-added.alert/.title"), s(L(textKey), "{email}", isolatedText(email)));
}

void CVAlert::setMainWindow(QWidget* window)
{
    MainWindow() = window;
}

// The script before this one is kept in the initialiser, before the body replaces it. Scripts can
// therefore be nested, and must end in the reverse order of their making, or the active pointer
// would name one that is gone.
CVAlert::Script::Script() : m_previous(ActiveScript())
{
    ActiveScript() = this;
}

CVAlert::Script::~Script()
{
    ActiveScript() = m_previous;
}

// Takes a full return code such as 1001, not a button's index.
void CVAlert::Script::setNextAnswer(int answer)
{
    m_answers.append(answer);
}
