#include "model/ByteCountText.h"

QString byteCountText(qint64 bytes)
{
    if (bytes > -1024 && bytes < 1024)
        return QString::number(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while ((value >= 1024.0 || value <= -1024.0) && unit < 5) {
        value /= 1024.0;
        ++unit;
    }
    // More decimals as the unit grows: none for kilobytes, one for megabytes, two above.
    const int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}
