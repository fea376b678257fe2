#include "controls/CVNotificationLabel.h"

#include "CorvantiSite.h"
#include "controls/PressKey.h"
#include "text/IsolatedText.h"
#include "text/LineStarts.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr char16_t kEllipsis = 0x2026;

} // namespace

CVNotificationLabel::CVNotificationLabel(QWidget* parent) : QLabel(parent)
{
    // A click opens the link; it never selects text. Only a link is reached by Tab (setUrl).
    setTextInteractionFlags(Qt::NoTextInteraction);
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
}

void CVNotificationLabel::setNotice(const QString& notice)
{
    m_notice = notice;
    m_shownWidth = -1;
    // A screen reader reads the whole notice.
    setAccessibleName(notice);
    showNotice();
    updateGeometry();
}

int CVNotificationLabel::textWidth(int width) const
{
    return std::max(1, width - 2 * margin() - contentsMargins().left() - contentsMargins().right());
}

QString CVNotificationLabel::shownAt(int width) const
{
    if (width != m_shownWidth) {
        m_shownWidth = width;
        m_shown = linesWithin(textWidth(width));
    }
    return m_shown;
}

QString CVNotificationLabel::linesWithin(int lineWidth) const
{
    const QStringList paragraphs = m_notice.split(u'\n');
    QStringList lines;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs.at(p);
        // One line more than can show tells whether the paragraph goes on.
        const QList<qsizetype> starts = lineStarts(paragraph, font(), lineWidth, kMaxLines - lines.size() + 1);
        for (qsizetype l = 0; l < starts.size(); ++l) {
            const qsizetype start = starts.at(l);
            const bool lastOfAll = l + 1 == starts.size() && p + 1 == paragraphs.size();
            if (lines.size() + 1 == kMaxLines && !lastOfAll) {
                // The last line that shows: the rest of its paragraph, cut at its end, and an
                // ellipsis for what follows in any case.
                const QString rest = isolatesReopened(paragraph.left(start)) + paragraph.mid(start) + QChar(kEllipsis);
                lines.append(withIsolatesClosed(fontMetrics().elidedText(rest, Qt::ElideRight, lineWidth)));
                return lines.join(u'\n');
            }
            const qsizetype end = l + 1 == starts.size() ? paragraph.size() : starts.at(l + 1);
            lines.append(withIsolatesClosed(isolatesReopened(paragraph.left(start)) + paragraph.mid(start, end - start)));
        }
    }
    // It all fits: the label wraps it itself.
    return m_notice;
}

int CVNotificationLabel::heightForWidth(int width) const
{
    // As the label measures its own text.
    const QRect needed = fontMetrics().boundingRect(QRect(0, 0, textWidth(width), 2000), Qt::AlignLeft | Qt::TextWordWrap,
                                                    shownAt(width));
    const QMargins margins = contentsMargins();
    return std::max(minimumHeight(), needed.height() + 2 * margin() + margins.top() + margins.bottom());
}

void CVNotificationLabel::showNotice()
{
    setText(shownAt(width()));
}

void CVNotificationLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showNotice();
}

void CVNotificationLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_shownWidth = -1;
        showNotice();
    }
}

void CVNotificationLabel::setUrl(const QUrl& url)
{
    m_url = url;
    if (m_url.isEmpty()) {
        unsetCursor();
        setFocusPolicy(Qt::NoFocus);
        clearFocus();
    } else {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    update();
}

void CVNotificationLabel::mousePressEvent(QMouseEvent* event)
{
    if (!m_url.isEmpty() && event->button() == Qt::LeftButton)
        CorvantiSite::openExternal(m_url);
    event->accept();
}

void CVNotificationLabel::keyPressEvent(QKeyEvent* event)
{
    if (!isPressKey(*event) || m_url.isEmpty()) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    CorvantiSite::openExternal(m_url);
}
