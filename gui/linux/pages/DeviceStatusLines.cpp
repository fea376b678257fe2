#include "pages/DeviceStatusLines.h"

#include "text/IsolatedText.h"
#include "text/LineStarts.h"

#include <QFontMetrics>

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
constexpr char16_t kEllipsis = 0x2026;
constexpr int kMaxLines = 2;

bool fits(const QString& text, const QFont& font, int width)
{
    return lineStarts(text, font, width, kMaxLines + 1).size() <= kMaxLines;
}

// The content of the longest isolate of the text that can still be cut (more than an ellipsis).
struct Name
{
    qsizetype start = 0;
    qsizetype length = 0;
};

Name longestName(const QString& text)
{
    Name longest;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QChar(kFirstStrongIsolate))
            start = i + 1;
        else if (text.at(i) == QChar(kPopDirectionalIsolate) && start >= 0) {
            if (i - start > longest.length)
                longest = {start, i - start};
            start = -1;
        }
    }
    return longest.length > 1 ? longest : Name();
}

// The text with the name's first `kept` characters left and an ellipsis after them.
QString cutName(const QString& text, const Name& name, qsizetype kept)
{
    if (kept > 0 && text.at(name.start + kept - 1).isHighSurrogate())
        --kept;
    return text.left(name.start + kept) + QChar(kEllipsis) + text.mid(name.start + name.length);
}

// The names cut as far as the text needs to fit in two lines, or to an ellipsis each.
QString withNamesCut(QString text, const QFont& font, int width)
{
    while (!fits(text, font, width)) {
        const Name name = longestName(text);
        if (name.length == 0)
            break;
        // The most characters of the name that still fit; none when even that is too long.
        qsizetype low = 0;
        qsizetype high = name.length - 1;
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (fits(cutName(text, name, middle), font, width))
                low = middle;
            else
                high = middle - 1;
        }
        text = cutName(text, name, low);
    }
    return text;
}

} // namespace

QStringList deviceStatusLines(const QString& status, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(status) <= width)
        return {status};
    const QString text = withNamesCut(status, font, width);
    const QList<qsizetype> starts = lineStarts(text, font, width, kMaxLines);
    const qsizetype cut = starts.size() > 1 ? starts.at(1) : text.size();
    // A name broken between the lines stays isolated on each of them; the blank where the line
    // breaks is not drawn past its end.
    QString first = text.left(cut);
    while (first.endsWith(QLatin1Char(' ')))
        first.chop(1);
    const QString second = isolatesReopened(first) + text.mid(cut);
    // What two lines cannot hold even so is cut at the end of the second.
    return {withIsolatesClosed(first), withIsolatesClosed(metrics.elidedText(second, Qt::ElideRight, width))};
}
