#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <string>
#include <string_view>

// A copy of value for the log, with every member named "proxy_passwd", "password" or
// "symmetric_key" (at any depth) replaced by "*****". value itself is never changed, and
// comes back as it is (sharing its data) when nothing in it is secret.
QJsonValue sanitizePasswords(const QJsonValue& value);

// The compact JSON text of an event for the log, passwords masked.
std::string maskedLogText(const QJsonObject& event);

// The log text of an event whose compact JSON text the library gave as `text`: that text itself
// when no member in it can be a password, otherwise (or without a text) maskedLogText.
std::string eventLogText(std::string_view text, const QJsonObject& event);
