/*
 * Shows text with links by laying out a new QTextDocument from the stored text and ranges each
 * time it paints, measures itself or looks up a point, so no layout is kept that could go stale.
 * Painting, hover and click lookup lay out at the same width, that of titleRect(), and therefore
 * agree on where each character is. The setters only replace the stored values and ask for a new
 * geometry or repaint. A click or a press key ends in linkClicked of the delegate, which is
 * fetched through linkDelegate() for each call.
 */
#include "controls/HyperlinkTextField.h"

#include "controls/HyperlinkTextFieldDelegate.h"
#include "controls/PressKey.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The rectangles of [start, end) line by line, in document coordinates.
QList<QRectF> RangeRects(const QTextDocument& document, int start, int end)
{
    QList<QRectF> rects;
    // Starts at the paragraph that holds start and goes on while paragraphs begin before end, so a
    // range may span several.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int lineStart = block.position() + line.textStart();
            // Cuts the range to this line: for 5 to 20, a line holding 12 to 25 gives 12 to 20,
            // while a line that ends at 5 gives nothing and is skipped.
            const int from = std::max(start, lineStart);
            const int to = std::min(end, lineStart + line.textLength());
            if (to <= from)
                continue;
            const qreal x1 = line.cursorToX(from - block.position());
            const qreal x2 = line.cursorToX(to - block.position());
            // In right-to-left text the end of a run lies left of its start, so the smaller x is
            // the left edge and the width is the absolute difference.
            rects.append(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()));
        }
    }
    return rects;
}

} // namespace

HyperlinkTextField::HyperlinkTextField(QWidget* parent)
    : QWidget(parent)
{
    // Neither editable nor selectable: only the links react. A field with links is reached by
    // Tab (setAttributedText), so that a link opens from the keyboard too.
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and the pointing hand
    // would not appear on hover.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

HyperlinkTextField::~HyperlinkTextField() = default;

void HyperlinkTextField::setDelegate(HyperlinkTextFieldDelegate* delegate, const QUrl& url, const QString& title, int location, int length)
{
    setLinkDelegate(delegate);
    setAttributedText(title, {{location, length, url}});
}

void HyperlinkTextField::setDelegate(HyperlinkTextFieldDelegate* delegate, const QUrl& url, const QString& title)
{
    setDelegate(delegate, url, title, 0, int(title.size()));
}

void HyperlinkTextField::setAttributedText(const QString& text, const QList<HyperlinkRange>& links)
{
    m_text = text;
    // Cut once here, so that every later use of m_links meets only non-empty ranges within the
    // text.
    m_links = clampedToText(links, int(text.size()));
    setFocusPolicy(m_links.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    setAccessibleName(text);
    // The pointer may no longer be over a link once the text has changed; the next mouse move
    // chooses the cursor again.
    unsetCursor();
    updateGeometry();
    update();
}

void HyperlinkTextField::setLinkDelegate(HyperlinkTextFieldDelegate* delegate)
{
    m_delegate = delegate;
    // The calls go through the raw pointer; the QPointer only tells whether a QObject delegate
    // still lives. A delegate of another kind is not watched, so it must outlive its use here or
    // be replaced first.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    // Remembered apart, because a null m_delegateObject alone could mean either a destroyed object
    // or a delegate that never was a QObject.
    m_delegateIsObject = m_delegateObject != nullptr;
}

HyperlinkTextFieldDelegate* HyperlinkTextField::linkDelegate() const
{
    // A delegate that is a QObject and has gone is no delegate any more.
    if (m_delegateIsObject && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void HyperlinkTextField::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    unsetCursor();
    update();
}

QRectF HyperlinkTextField::titleRect() const
{
    return contentsRect();
}

std::unique_ptr<QTextDocument> HyperlinkTextField::textView(qreal width) const
{
    auto document = std::make_unique<QTextDocument>();
    // With no margin, the document's origin falls on the corner of titleRect(), so adding or
    // subtracting that corner is all it takes to convert between field and document coordinates.
    document->setDocumentMargin(0);
    document->setDefaultFont(font());
    QTextOption option = document->defaultTextOption();
    option.setAlignment(m_alignment);
    option.setWrapMode(QTextOption::WordWrap);
    document->setDefaultTextOption(option);
    document->setTextWidth(width);

    QTextCursor cursor(document.get());
    cursor.insertText(m_text);
    for (const HyperlinkRange& link : m_links) {
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.url.toString());
        format.setFontUnderline(true);
        format.setForeground(palette().link());
        // The first call drops any selection and moves to the link's start, the second extends a
        // selection to its end. Merging then changes only the properties set in format, and where
        // links overlap the later one in the list gives the address.
        cursor.setPosition(link.location);
        cursor.setPosition(link.location + link.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(format);
    }
    // Asking for the size lays the text out now, so that every block has its lines.
    (void)document->size();
    return document;
}

std::unique_ptr<QTextDocument> HyperlinkTextField::textView() const
{
    return textView(titleRect().width());
}

QList<HyperlinkTextField::LinkEntry> HyperlinkTextField::hyperlinkInfos() const
{
    QList<LinkEntry> entries;
    // Runs at every mouse move, so a field without links skips the layout.
    if (m_links.isEmpty())
        return entries;
    const auto document = textView();
    const QPointF origin = titleRect().topLeft();
    for (const HyperlinkRange& link : m_links) {
        for (const QRectF& rect : RangeRects(*document, link.location, link.location + link.length))
            entries.append({link, rect.translated(origin)});
    }
    return entries;
}

int HyperlinkTextField::characterIndexAt(const QPointF& point) const
{
    const auto document = textView();
    const QPointF local = point - titleRect().topLeft();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The natural rectangle spans only the text itself, so a point in the blank space
            // beside a short or centred line hits no character.
            const QRectF lineRect = line.naturalTextRect().translated(layout->position());
            if (line.textLength() == 0 || !lineRect.contains(local))
                continue;
            const int inBlock = line.xToCursor(local.x() - layout->position().x(), QTextLine::CursorOnCharacter);
            const int index = block.position() + inBlock;
            // The cursor position found may be the one after the line's last character, which is
            // not part of this line: on a line holding 0 to 9, an index of 10 gives -1.
            return index < block.position() + line.textStart() + line.textLength() ? index : -1;
        }
    }
    return -1;
}

QSize HyperlinkTextField::sizeHint() const
{
    // A width of -1 turns wrapping off, so the ideal width is that of the longest paragraph. It is
    // rounded up, since a field narrower by a fraction of a pixel would wrap the last word.
    const auto document = textView(-1);
    const QMargins margins = contentsMargins();
    return QSize(int(std::ceil(document->idealWidth())) + margins.left() + margins.right(),
                 int(std::ceil(document->size().height())) + margins.top() + margins.bottom());
}

int HyperlinkTextField::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Held at 0 when the margins exceed the width, because a negative width would lay the text out
    // unwrapped.
    const auto document = textView(std::max(0, width - margins.left() - margins.right()));
    return int(std::ceil(document->size().height())) + margins.top() + margins.bottom();
}

void HyperlinkTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto document = textView();
    painter.translate(titleRect().topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout draws text without a colour of its own in the Text role, so WindowText is put
    // there to match text that stands directly on a window. Links keep the colour set in
    // textView().
    context.palette = palette();
    context.palette.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    document->documentLayout()->draw(&painter, context);
    if (hasFocus())
        drawFocusFrame(painter, *document);
}

void HyperlinkTextField::drawFocusFrame(QPainter& painter, const QTextDocument& document) const
{
    // Around the link that Enter opens, in the painter's (document) coordinates.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    const HyperlinkRange& link = m_links.first();
    for (const QRectF& rect : RangeRects(document, link.location, link.location + link.length))
        painter.drawRoundedRect(rect.adjusted(-2, 0, 2, 0), 2, 2);
}

void HyperlinkTextField::keyPressEvent(QKeyEvent* event)
{
    // Anything not handled goes to the base class, which leaves the event ignored so that a parent
    // widget can use it.
    if (!isPressKey(*event) || m_links.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (HyperlinkTextFieldDelegate* delegate = linkDelegate())
        delegate->linkClicked(this, m_links.first().url);
}

void HyperlinkTextField::mouseMoveEvent(QMouseEvent* event)
{
    bool overLink = false;
    // Tests the rectangle of each line a link occupies, so the space beside a wrapped link does
    // not count as the link.
    for (const LinkEntry& entry : hyperlinkInfos())
        overLink = overLink || entry.rect.contains(event->position());
    if (overLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void HyperlinkTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = characterIndexAt(event->position());
    if (index < 0)
        return;
    // Once per link, even when the clicked link wraps over several lines.
    QPointer<HyperlinkTextField> self(this);
    // urlsAtIndex returns a list of its own, so a delegate that sets new links during the call
    // does not disturb the loop. Overlapping links are each reported, in list order.
    for (const QUrl& url : urlsAtIndex(m_links, index)) {
        HyperlinkTextFieldDelegate* delegate = linkDelegate();
        if (!self || !delegate)
            return;
        delegate->linkClicked(this, url);
    }
}
