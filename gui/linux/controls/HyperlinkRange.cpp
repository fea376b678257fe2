/*
 * Finds the links over a character and cuts link ranges to a text's length, both keeping the order
 * of the list.
 */
#include "controls/HyperlinkRange.h"

#include <algorithm>

QList<QUrl> urlsAtIndex(const QList<HyperlinkRange>& links, int index)
{
    QList<QUrl> urls;
    for (const HyperlinkRange& link : links) {
        if (link.contains(index))
            urls.append(link.url);
    }
    return urls;
}

QList<HyperlinkRange> clampedToText(const QList<HyperlinkRange>& links, int textLength)
{
    QList<HyperlinkRange> clamped;
    for (const HyperlinkRange& link : links) {
        const qint64 start = std::clamp<qint64>(link.location, 0, textLength);
        // The end is summed in 64 bits, so a large location plus length cannot overflow. In a text
        // of 10, location 8 with length 5 becomes 8 to 10, and location -2 with length 5 becomes 0
        // to 3.
        const qint64 end = std::clamp<qint64>(qint64(link.location) + link.length, 0, textLength);
        if (end > start)
            clamped.append({int(start), int(end - start), link.url});
    }
    return clamped;
}
