#include "text/IsolatedText.h"

#include <QStringList>

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Embeddings, overrides and isolates: an unmatched one inside the name would end the isolate
// early or change the direction of what follows it. The marks (left-to-right, right-to-left,
// Arabic letter): one before the name's first letter would set the isolate's direction and turn
// the name around ("!user@example.com").
bool isDirectionControl(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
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

int openIsolates(const QString& text)
{
    int open = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x2066 && c.unicode() < kPopDirectionalIsolate)
            ++open;
        else if (c.unicode() == kPopDirectionalIsolate && open > 0)
            --open;
    }
    return open;
}

QString withIsolatesClosed(const QString& text)
{
    return text + QString(openIsolates(text), QChar(kPopDirectionalIsolate));
}

QString isolatesReopened(const QString& before)
{
    return QString(openIsolates(before), QChar(kFirstStrongIsolate));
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
