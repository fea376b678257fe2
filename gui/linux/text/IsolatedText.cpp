#include "text/IsolatedText.h"

#include <QStringList>

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Embeddings, overrides and isolates: an unmatched one inside the name would end the isolate
// early or change the direction of what follows it.
bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// What ends a line when the text is laid out or ends a paragraph when its direction is worked
// out (no isolate reaches past one): line feed, vertical tab, form feed, carriage return, the
// information separators, next line, line and paragraph separators. A carriage return before a
// line feed ends the line with it.
bool isLineEnd(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || (c >= 0x1C && c <= 0x1E) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isTwoCharacterLineEnd(const QString& text, qsizetype i)
{
    return text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
}

} // namespace

QString isolatedText(const QString& outside)
{
    if (outside.isEmpty())
        return outside;
    QString text;
    text.reserve(outside.size() + 2);
    text.append(QChar(kFirstStrongIsolate));
    for (qsizetype i = 0; i < outside.size(); ++i) {
        const char16_t c = outside.at(i).unicode();
        if (isTwoCharacterLineEnd(outside, i))
            continue;
        if (isLineEnd(c))
            text.append(u' ');
        else if (!isDirectionControl(c))
            text.append(QChar(c));
    }
    text.append(QChar(kPopDirectionalIsolate));
    return text;
}

QString isolatedLines(const QString& outside)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < outside.size(); ++i) {
        if (!isLineEnd(outside.at(i).unicode()))
            continue;
        lines.append(isolatedText(outside.mid(start, i - start)));
        if (isTwoCharacterLineEnd(outside, i))
            ++i;
        start = i + 1;
    }
    lines.append(isolatedText(outside.mid(start)));
    return lines.join(u'\n');
}
