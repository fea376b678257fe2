/*
 * Splits each version into epoch, upstream and revision and compares them in that order, the first
 * difference deciding. Epochs compare as plain numbers, while the other two parts share one walk
 * over alternating runs of non-digits and digits. Differences of character weights are returned as
 * they are, so callers can rely on the sign alone.
 */
#include "wizard/DebianVersion.h"

#include <QByteArray>

namespace {

struct Parts
{
    QByteArray epoch;   // digits without leading zeros
    QByteArray upstream;
    QByteArray revision;
};

Parts Split(const QString& version)
{
    QByteArray text = version.trimmed().toLatin1();
    Parts parts;
    const qsizetype colon = text.indexOf(':');
    if (colon >= 0) {
        parts.epoch = text.left(colon);
        text = text.mid(colon + 1);
    }
    // An epoch of "0" becomes empty, the same as no epoch, so "0:1.0" equals "1.0".
    while (parts.epoch.startsWith('0'))
        parts.epoch.remove(0, 1);
    // The last dash splits: "1.2-3-4" has upstream "1.2-3" and revision "4". A missing revision is
    // empty and compares equal to "0".
    const qsizetype dash = text.lastIndexOf('-');
    parts.upstream = dash >= 0 ? text.left(dash) : text;
    parts.revision = dash >= 0 ? text.mid(dash + 1) : QByteArray();
    return parts;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Letters first, then the other characters; "~" before the end of the text.
int Order(char c)
{
    // A digit or the end of the text weighs 0, above "~" at -1, so "1.0~rc1" is older than "1.0".
    if (IsDigit(c) || c == '\0')
        return 0;
    if (IsLetter(c))
        return c;
    if (c == '~')
        return -1;
    return static_cast<unsigned char>(c) + 256;
}

// Alternating runs of non-digits (by Order) and digits (by value).
int CompareRuns(const QByteArray& a, const QByteArray& b)
{
    qsizetype i = 0, j = 0;
    const auto at = [](const QByteArray& s, qsizetype k) { return k < s.size() ? s[k] : '\0'; };
    while (i < a.size() || j < b.size()) {
        while ((i < a.size() && !IsDigit(a[i])) || (j < b.size() && !IsDigit(b[j]))) {
            const int ac = Order(at(a, i));
            const int bc = Order(at(b, j));
            if (ac != bc)
                return ac - bc;
            ++i;
            ++j;
        }
        while (at(a, i) == '0')
            ++i;
        while (at(b, j) == '0')
            ++j;
        // The first differing digit counts only when both runs are equally long: for "9" against
        // "10" it is 8, but the digit left in b returns -1 first.
        int firstDifference = 0;
        while (IsDigit(at(a, i)) && IsDigit(at(b, j))) {
            if (firstDifference == 0)
                firstDifference = at(a, i) - at(b, j);
            ++i;
            ++j;
        }
        if (IsDigit(at(a, i)))
            return 1;
        if (IsDigit(at(b, j)))
            return -1;
        if (firstDifference != 0)
            return firstDifference;
    }
    return 0;
}

int CompareEpochs(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int compareDebianVersions(const QString& a, const QString& b)
{
    const Parts left = Split(a);
    const Parts right = Split(b);
    if (const int epoch = CompareEpochs(left.epoch, right.epoch))
        return epoch;
    if (const int upstream = CompareRuns(left.upstream, right.upstream))
        return upstream;
    return CompareRuns(left.revision, right.revision);
}
