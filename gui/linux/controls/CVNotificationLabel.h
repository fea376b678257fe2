#pragma once

#include <QLabel>
#include <QUrl>

// The text of a notice; when the notice has a link, a click on the text opens it and the
// pointer is a pointing hand over the text. A linked text is reached by Tab and opens on Enter
// or Space as a click does (the bar draws its focus frame).
class CVNotificationLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CVNotificationLabel(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QUrl m_url;
};
