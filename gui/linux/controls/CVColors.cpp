/*
 * Builds opaque colours from numbers and from hexadecimal text. The text reader only gathers
 * digits into one number and leaves the split into components to colorWithInt.
 */
#include "controls/CVColors.h"

#include <algorithm>
#include <limits>

QColor colorWithInt(quint32 rgb)
{
    return QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

QColor colorWithIntRed(int red, int green, int blue)
{
    return QColor::fromRgb(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
}

QColor colorWithHex(const QString& text)
{
    const qsizetype start = text.startsWith(QLatin1Char('#')) ? 1 : 0;
    quint64 value = 0;
    // Reading stops at the first character that is no hexadecimal digit, so "#FF8000;" gives
    // 0xFF8000. Nine digits such as "123456789" pass 32 bits, saturate at 0xFFFFFFFF and come out
    // white.
    for (qsizetype i = start; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        // A longer number than fits saturates, as a scanner of 32-bit numbers does.
        value = std::min<quint64>(value * 16 + quint64(digit), std::numeric_limits<quint32>::max());
    }
    return colorWithInt(quint32(value));
}

QColor colorWithNumber(int number)
{
    const int grey = std::clamp(number, 0, 255);
    return QColor::fromRgb(grey, grey, grey);
}
