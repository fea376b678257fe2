#include "controls/ComposedPixmap.h"

#include "controls/CVImages.h"

#include <QPainter>
#include <QPixmap>
#include <QCache>
#include <QSet>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

bool CopiesExactly(const QTransform& transform)
{
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
        && transform.dy() == std::floor(transform.dy());
}

QString RatioKey(qreal ratio)
{
    quint64 bits = 0;
    static_assert(sizeof(bits) == sizeof(ratio));
    std::memcpy(&bits, &ratio, sizeof(bits));
    return QString::number(bits, 16);
}

// The pictures, by cost in kilobytes: room for the visible rows of a large window in a few
// looks each at twice the pixel density, and kept apart from the pictures of Qt's own styles.
QCache<QString, QPixmap>& Pictures()
{
    static QCache<QString, QPixmap> pictures(64 * 1024);
    return pictures;
}

// Remembers the looks seen once (by hash; a collision only makes a picture early), forgetting
// them all when they grow many.
bool SeenBefore(const QString& key)
{
    constexpr qsizetype kRemembered = 4096;
    static QSet<size_t> seen;
    const size_t hash = qHash(key);
    if (seen.contains(hash))
        return true;
    if (seen.size() == kRemembered)
        seen.clear();
    seen.insert(hash);
    return false;
}

void paintInPlace(QPainter& painter, const QRect& frame, const std::function<void(QPainter&)>& draw)
{
    painter.save();
    painter.translate(frame.topLeft());
    draw(painter);
    painter.restore();
}

} // namespace

QString composedFontKey(const QFont& font)
{
    // The few fonts of the rows, the most recent first.
    constexpr qsizetype kKept = 8;
    static QList<std::pair<QFont, QString>> known;
    for (qsizetype i = 0; i < known.size(); ++i) {
        if (known.at(i).first == font) {
            if (i > 0)
                known.move(i, 0);
            return known.at(0).second;
        }
    }
    if (known.size() == kKept)
        known.removeLast();
    known.prepend({font, font.key()});
    return known.at(0).second;
}

void drawComposed(QPainter& painter, const QRect& frame, const QString& key, const std::function<void(QPainter&)>& draw,
                  const QColor& background)
{
    if (frame.isEmpty())
        return;
    if (!CopiesExactly(painter.transform())) {
        paintInPlace(painter, frame, draw);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    ComposedKey full;
    full << QStringLiteral("composed") << qint64(CVImages::generation()) << qint64(frame.width()) << qint64(frame.height())
         << RatioKey(ratio) << qint64(painter.renderHints()) << qint64(background.rgba()) << composedFontKey(painter.font()) << key;
    const QString& cacheKey = full.text();
    const QPixmap* kept = Pictures().object(cacheKey);
    if (!kept) {
        // A look seen for the first time is painted in place: making its picture costs more
        // than painting, and pays off only for a look that comes again.
        if (!SeenBefore(cacheKey)) {
            paintInPlace(painter, frame, draw);
            return;
        }
        auto pixmap = std::make_unique<QPixmap>(QSize(qRound(frame.width() * ratio), qRound(frame.height() * ratio)));
        pixmap->setDevicePixelRatio(ratio);
        pixmap->fill(background);
        QPainter picture(pixmap.get());
        picture.setRenderHints(painter.renderHints());
        picture.setFont(painter.font());
        draw(picture);
        picture.end();
        painter.drawPixmap(frame.topLeft(), *pixmap);
        const qsizetype kilobytes = std::max<qsizetype>(1, qsizetype(pixmap->width()) * pixmap->height() * 4 / 1024);
        Pictures().insert(cacheKey, pixmap.release(), kilobytes);
        return;
    }
    painter.drawPixmap(frame.topLeft(), *kept);
}
