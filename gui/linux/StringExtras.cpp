/*
 * Small text helpers without shared state: an address check, percent encoding, placeholder
 * substitution and joining of optional texts. Substitution goes through ValueText, which fixes how
 * each kind of value is written.
 */
#include "StringExtras.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

bool isValidEmailAddress(const QString& text)
{
    static const QRegularExpression address(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]+")));
    return address.match(text).hasMatch();
}

QString urlEncoded(const QString& text)
{
    // QUrl leaves exactly the unreserved characters (letters, digits, "-._~") as they are.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

namespace {

QString ValueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::Bool:
        // QVariant's own text would be "true" or "false".
        return QString::number(value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

} // namespace

QString s(const QString& text, const char* placeholder, const QVariant& value)
{
    QString result = text;
    const QString name = QString::fromUtf8(placeholder ? placeholder : "");
    // Replacing an empty name would insert the value between all characters.
    if (!name.isEmpty())
        result.replace(name, ValueText(value));
    return result;
}

std::optional<QString> join(const std::optional<QString>& first, const std::optional<QString>& second,
                            const QString& separator)
{
    if (!second)
        return first;
    if (!first)
        return second;
    // Present but empty texts still get the separator.
    return *first + separator + *second;
}
