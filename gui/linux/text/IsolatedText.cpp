#include "text/IsolatedText.h"

#include <QRegularExpression>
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

} // namespace

QString isolatedText(const QString& outside)
{
    if (outside.isEmpty())
        return outside;
    QString text;
    text.reserve(outside.size() + 2);
    text.append(QChar(kFirstStrongIsolate));
    for (const QChar c : outside) {
        if (!isDirectionControl(c.unicode()))
            text.append(c);
    }
    text.append(QChar(kPopDirectionalIsolate));
    return text;
}

QString isolatedLines(const QString& outside)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|[\n\r\u2028\u2029]"));
    QStringList lines = outside.split(lineEnd);
    for (QString& line : lines)
        line = isolatedText(line);
    return lines.join(u'\n');
}
