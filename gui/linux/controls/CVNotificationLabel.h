#pragma once

#include <QLabel>
#include <QUrl>

// The text of a notice, in at most kMaxLines lines of its width: a longer notice shows the lines
// that fit and its last shown line is cut short (the bar's tooltip holds the whole notice). When
// the notice has a link, a click on the text opens it and the pointer is a pointing hand over the
// text. A linked text is reached by Tab and opens on Enter or Space as a click does (the bar draws
// its focus frame).
class CVNotificationLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 3;

    explicit CVNotificationLabel(QWidget* parent = nullptr);

    // The whole notice, line by line isolated; what it shows depends on its width.
    void setNotice(const QString& notice);
    QString notice() const { return m_notice; }

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);

    int heightForWidth(int width) const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // What the label shows at this width of its own.
    QString shownAt(int width) const;
    // The notice when it fits in kMaxLines lines of this width; else those lines, the last cut.
    QString linesWithin(int lineWidth) const;
    int textWidth(int width) const;
    void showNotice();

    QString m_notice;
    QUrl m_url;
    // The last width asked for and what shows there: the layout asks again and again.
    mutable int m_shownWidth = -1;
    mutable QString m_shown;
};
