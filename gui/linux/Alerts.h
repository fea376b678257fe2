#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

// The application's modal alerts: a title, a text and up to two buttons; running one returns
// 1000 for its first (default) button and 1001 for its second. The run* operations look their
// texts up by key and act on the answer. Main thread only.
class CVAlert
{
public:
    enum class Style { Warning, Informational, Critical };

    static constexpr int FirstButtonReturn = 1000;
    static constexpr int SecondButtonReturn = 1001;

    static std::unique_ptr<CVAlert> alertWithTitle(const QString& title, const QString& text);
    static std::unique_ptr<CVAlert> alertWithTitle(const QString& title, const QString& text,
                                                   const QString& defaultButton, const QString& secondButton);

    void addButton(const QString& title);
    void setStyle(Style style) { m_style = style; }
    const QString& title() const { return m_title; }
    const QString& text() const { return m_text; }
    const QStringList& buttons() const { return m_buttons; }
    Style style() const { return m_style; }

    // Shows the alert and waits for a button; an alert without buttons gets the OK button.
    int runModal();

    static void runOkAlertWithTitle(const QString& title, const QString& text);
    // The second button opens the support contact page.
    static void runContactSupportAlertWithTitle(const QString& title, const QString& text, Style style);
    static void runUserBannedAlert();
    static void runNoDriverAlertUsb(bool usb, const std::optional<QString>& remoteNodeName);
    static void runRemoveTalvexAlert();
    // The first button writes to the address in the user's mail program.
    static void runInviteAlert_unknownUser(const QString& email);
    static void runInviteAlert_cantInviteSelf();
    static void runInviteAlreadyAddedAlert_user(const QString& email, bool accepted);
    // Alerts open over this window (the application's main one), as its secondary windows do;
    // over the screen's middle while there is none.
    static void setMainWindow(QWidget* window);

    // While a Script lives (the latest one made), no alert is shown: each takes the next scripted answer (the first
    // button when none is left) and is recorded as it would have been shown.
    struct Shown
    {
        QString title;
        QString text;
        QStringList buttons;
        Style style;
        int answer;
    };
    class Script
    {
    public:
        Script();
        ~Script();
        Script(const Script&) = delete;
        Script& operator=(const Script&) = delete;

        void setNextAnswer(int answer);
        const QList<Shown>& shown() const { return m_shown; }

    private:
        friend class CVAlert;
        Script* m_previous;
        QList<int> m_answers;
        QList<Shown> m_shown;
    };

private:
    CVAlert(const QString& title, const QString& text) : m_title(title), m_text(text) {}

    QString m_title;
    QString m_text;
    QStringList m_buttons;
    Style m_style = Style::Warning;
};
