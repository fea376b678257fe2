#pragma once

#include "controls/HyperlinkRange.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

class HyperlinkTextFieldDelegate;
class QPainter;
class QTextDocument;

// A read-only text whose link ranges are underlined, show the pointing hand under the pointer
// and, when clicked, are handed to the link delegate. A field with links takes the keyboard
// focus by Tab and then hands its first link to the delegate on Enter or Space.
class HyperlinkTextField : public QWidget
{
    Q_OBJECT
public:
    // One rectangle that a link occupies in the laid-out text, in the field's coordinates; a
    // link that wraps has one entry per line.
    struct LinkEntry
    {
        HyperlinkRange range;
        QRectF rect;
    };

    explicit HyperlinkTextField(QWidget* parent = nullptr);
    ~HyperlinkTextField() override;

    // The title as the whole text, with one link of url over range (or over all of it).
    void setDelegate(HyperlinkTextFieldDelegate* delegate, const QUrl& url, const QString& title, int location, int length);
    void setDelegate(HyperlinkTextFieldDelegate* delegate, const QUrl& url, const QString& title);

    // The text with its links (ranges outside the text are cut to it).
    void setAttributedText(const QString& text, const QList<HyperlinkRange>& links);
    void setText(const QString& text) { setAttributedText(text, {}); }
    QString text() const { return m_text; }
    QList<HyperlinkRange> links() const { return m_links; }

    // Held weakly when the delegate is a QObject.
    void setLinkDelegate(HyperlinkTextFieldDelegate* delegate);
    HyperlinkTextFieldDelegate* linkDelegate() const;

    void setAlignment(Qt::Alignment alignment);

    QList<LinkEntry> hyperlinkInfos() const;
    // The character under a point of the field; -1 when there is none.
    int characterIndexAt(const QPointF& point) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawFocusFrame(QPainter& painter, const QTextDocument& document) const;
    // The text laid out anew for the field's current size and font.
    std::unique_ptr<QTextDocument> textView(qreal width) const;
    std::unique_ptr<QTextDocument> textView() const;
    QRectF titleRect() const;

    QString m_text;
    QList<HyperlinkRange> m_links;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    HyperlinkTextFieldDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
