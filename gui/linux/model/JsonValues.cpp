/*
 * Turns JSON members of unknown type into texts, ids and booleans; a type that does not fit gives
 * a null text or false.
 */
#include "model/JsonValues.h"

#include <cmath>

bool withObjectForKey(const QJsonObject& dictionary, QLatin1String key, const std::function<void(const QJsonValue&)>& function)
{
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd())
        return false;
    function(found.value());
    return true;
}

QString jsonText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

QString jsonId(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The bound lies just below 2^53, up to which a double holds every integer exactly. 42.0
        // gives "42", while 1.5 gives a null id.
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9.0e15)
            return QString::number(qint64(number));
    }
    return {};
}

bool jsonBool(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    if (value.isString()) {
        for (const QChar c : value.toString()) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'))
                continue;
            // The first character after the blanks decides alone: " yes" is true, "007" is false
            // because of its leading 0.
            return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
                || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
        }
    }
    return false;
}
