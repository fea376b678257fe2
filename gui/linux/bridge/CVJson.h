#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// A dictionary as compact JSON text; the buffer ends with a NUL, so constData() is a C string
// for as long as the buffer lives.
QByteArray cvJson(const QJsonObject& object);

// Parses text that the library allocated with the C allocator, and frees it in every case.
// Gives the value when it is of type T (QJsonObject or QJsonArray), otherwise nothing; each
// failure leaves one line in the system log and one with its reason in the application's log,
// both naming operation.
template <typename T>
std::optional<T> fromOwnedJson(const char* owned, const char* operation);

extern template std::optional<QJsonObject> fromOwnedJson<QJsonObject>(const char*, const char*);
extern template std::optional<QJsonArray> fromOwnedJson<QJsonArray>(const char*, const char*);
