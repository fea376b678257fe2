#pragma once

#include <QList>
#include <QUrl>

// A run of a text's characters that carries a link.
struct HyperlinkRange
{
    int location = 0;
    int length = 0;
    QUrl url;

    bool contains(int index) const { return location <= index && index - location < length; }
    bool operator==(const HyperlinkRange& other) const
    {
        return location == other.location && length == other.length && url == other.url;
    }
};

// The URLs of the links over character index, in the order of the list.
QList<QUrl> urlsAtIndex(const QList<HyperlinkRange>& links, int index);
// The links cut to a text of textLength characters; empty or inverted ranges are dropped.
QList<HyperlinkRange> clampedToText(const QList<HyperlinkRange>& links, int textLength);
