#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

class QFont;
class QPainter;

// A cache key from the values a picture depends on, each field kept apart by its length so that
// no two lists of values give the same key.
class ComposedKey
{
public:
    ComposedKey() { m_text.reserve(256); }
    ComposedKey& operator<<(const QString& field)
    {
        m_text += QString::number(field.size());
        m_text += QLatin1Char(':');
        m_text += field;
        return *this;
    }
    ComposedKey& operator<<(qint64 number)
    {
        m_text += QString::number(number);
        m_text += QLatin1Char(';');
        return *this;
    }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Paints a picture of frame.size() through a bounded cache of pictures. The first time a look (key,
// size, pixel ratio, render hints, painter font and image folder) is seen, `draw` paints it in
// place; the second time, `draw` paints it at the origin of a pixmap filled with `background`
// that is kept, and later calls only copy that pixmap to frame. The key must name everything
// `draw` depends on. An opaque background, which `draw` must paint over
// the whole frame itself, makes the copy a plain one. A painter that scales or moves by a
// fraction of a pixel, where a copy could differ from painting in place, gets `draw` directly.
void drawComposed(QPainter& painter, const QRect& frame, const QString& key, const std::function<void(QPainter&)>& draw,
                  const QColor& background = Qt::transparent);

// A key for a font, made once per font rather than at every paint.
QString composedFontKey(const QFont& font);
