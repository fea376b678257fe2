/*
 * Plain text helpers that turn input strings into new ones without shared state. Both forms of s()
 * meet in the list version, which turns the values into text first and then copies the source in
 * one left-to-right pass. compareWithNumbers() walks two texts with one index each and hands digit
 * runs to digitRun(), which moves the index on. The rest check, encode, strip or join a text in
 * one step.
 */
#include "text/StringExtras.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <utility>
#include <vector>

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
        return QString::number(value.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest form that reads back as the same double, so 0.1 gives "0.1" and not a long
        // tail of digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

} // namespace

QString s(const QString& text, std::initializer_list<Placeholder> placeholders)
{
    std::vector<std::pair<QString, QString>> replacements;
    for (const Placeholder& placeholder : placeholders) {
        // A null name becomes an empty one, and empty names are left out: an empty name would
        // match at each position without moving i on, and the loop would not end.
        QString name = QString::fromUtf8(placeholder.name ? placeholder.name : "");
        if (!name.isEmpty())
            replacements.emplace_back(std::move(name), ValueText(placeholder.value));
    }
    QString result;
    result.reserve(text.size());
    const QStringView whole(text);
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size();) {
        // The first match in list order wins, so where one name begins another, the one listed
        // earlier is taken.
        const auto found = std::find_if(replacements.begin(), replacements.end(),
                                        [&](const auto& replacement) { return whole.mid(i).startsWith(replacement.first); });
        if (found == replacements.end()) {
            ++i;
            continue;
        }
        result += whole.mid(copied, i - copied);
        result += found->second;
        i += found->first.size();
        copied = i;
    }
    result += whole.mid(copied);
    return result;
}

QString s(const QString& text, const char* placeholder, const QVariant& value)
{
    return s(text, {{placeholder, value}});
}

QString withoutAccessKey(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The marker is skipped and the character after it is copied unseen: "&File" gives "File",
        // and in "A&&B" the second "&" is copied as text. A marker at the very end has nothing
        // after it and is dropped.
        if (text.at(i) == QLatin1Char('&') && ++i == text.size())
            break;
        result.append(text.at(i));
    }
    return result;
}

std::optional<QString> join(const std::optional<QString>& first, const std::optional<QString>& second,
                            const QString& separator)
{
    if (!second)
        return first;
    if (!first)
        return second;
    return *first + separator + *second;
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The run of digits from i, without its leading zeros; i moves past the run.
QStringView digitRun(const QString& text, qsizetype& i)
{
    const qsizetype start = i;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    qsizetype first = start;
    // Stopping before the last digit keeps one zero of an all-zero run: "000" becomes "0", not an
    // empty view.
    while (first < i - 1 && text[first] == QLatin1Char('0'))
        ++first;
    return QStringView(text).mid(first, i - first);
}

} // namespace

int compareWithNumbers(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            // The longer run is the larger number, else the first differing digit decides.
            const QStringView x = digitRun(a, i);
            const QStringView y = digitRun(b, j);
            // Without leading zeros the lengths decide first: "9" against "10" is 1 against 2
            // digits, so "9" sorts before. No number is computed, so long runs cannot overflow.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y))
                return order < 0 ? -1 : 1;
            // digitRun() has already moved both indexes past their runs.
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up and equal so far; the one with characters left sorts after.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}
