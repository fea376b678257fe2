#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

// Reading the members of records from the service: each is outside input of any JSON type.

// Calls the function with the member's value when the dictionary has that member.
bool withObjectForKey(const QJsonObject& dictionary, QLatin1String key, const std::function<void(const QJsonValue&)>& function);

// A text member: the string, otherwise absent (a null QString). An empty string stays present.
QString jsonText(const QJsonValue& value);

// An id member: as jsonText, and an integral number as its decimal text.
QString jsonId(const QJsonValue& value);

// A member read as a boolean: true, a non-zero number, or a text starting with Y, y, T, t or
// a digit 1-9 after blanks; anything else (absent included) is false.
bool jsonBool(const QJsonValue& value);
