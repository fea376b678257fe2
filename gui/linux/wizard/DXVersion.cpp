/*
 * Walks both texts in step: where both stand at a digit, whole runs compare as numbers, otherwise
 * single characters decide.
 */
#include "wizard/DXVersion.h"

namespace {

// The run of digits at i, without leading zeros; i moves past it.
QStringView DigitRun(const QString& text, qsizetype& i)
{
    // The last zero of a run stays, so "000" gives "0", not an empty run.
    while (i < text.size() && text[i] == QLatin1Char('0') && i + 1 < text.size() && text[i + 1].isDigit())
        ++i;
    const qsizetype start = i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    return QStringView(text).mid(start, i - start);
}

} // namespace

int DXCompareVersions(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const QStringView x = DigitRun(a, i);
            const QStringView y = DigitRun(b, j);
            // With leading zeros gone, the longer run is the larger number, so no conversion can
            // overflow.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int order = x.compare(y))
                return order < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}
