#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <gtest/gtest.h>

// A JSON object written as text in a test; text that is not one fails the test and gives an
// empty object.
inline QJsonObject JsonObjectFromText(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        ADD_FAILURE() << "not a JSON object: " << text.toStdString() << ": " << error.errorString().toStdString();
    return document.object();
}
