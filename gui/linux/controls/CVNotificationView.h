#pragma once

#include "controls/CVNotificationStyle.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class CVNotificationLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QToolButton;

// A strip at the top of a page with one notice, at least its minimum height and as high as the
// wrapped text needs (a few lines at most; its tooltip holds the whole notice): filled in its
// style's colour with a border line along its bottom edge, the text (optionally a link) and a
// close button that shows while the pointer is over the strip or the keyboard is on the button
// (Tab reaches it; the strip itself never takes the focus).
class CVNotificationView : public QWidget
{
    Q_OBJECT
public:
    explicit CVNotificationView(QWidget* parent = nullptr);

    // Only http and https links are offered; any other link leaves the notice without one.
    void set(CVNotificationType type, const QString& text, const QUrl& url);

    CVNotificationType type() const { return m_type; }
    // The notice as given (the label shows it isolated).
    QString text() const { return m_text; }
    CVNotificationLabel* messageTextField() const { return m_messageTextField; }
    QToolButton* closeButton() const { return m_closeButton; }
    QString closeButtonImage() const { return m_closeButtonImage; }

    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Fades the close button in or out (out: transparent, still reached by Tab).
    void showButton(bool show);
    // The close button's action: the bar leaves its page.
    void closeBar();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCloseButtonImage(const QString& name);
    void fitHeightToText();
    void hideButtonNow();

    CVNotificationType m_type = CVNotificationType::Red;
    QString m_text;
    CVNotificationLabel* m_messageTextField;
    QToolButton* m_closeButton;
    QString m_closeButtonImage;
    QGraphicsOpacityEffect* m_buttonOpacity;
    QPointer<QPropertyAnimation> m_buttonFade;
};
