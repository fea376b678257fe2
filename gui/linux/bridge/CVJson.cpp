#include "bridge/CVJson.h"

#include "logging/GuiLog.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <memory>

QByteArray cvJson(const QJsonObject& object)
{
    // QByteArray keeps a NUL after its last byte.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

// The input as the failure lines show it: withheld when it may carry a password (proxy
// settings do), since text that failed to parse cannot be masked member by member.
const char* loggableInput(const char* text)
{
    for (const char* secret : {"passw", "symmetric_key"}) {
        if (std::strstr(text, secret))
            return "(withheld: it may hold a password)";
    }
    return text;
}

struct FreeText
{
    void operator()(const char* text) const { std::free(const_cast<char*>(text)); }
};

template <typename T> constexpr const char* typeName();
template <> constexpr const char* typeName<QJsonObject>() { return "QJsonObject"; }
template <> constexpr const char* typeName<QJsonArray>() { return "QJsonArray"; }

const char* typeName(const QJsonDocument& document)
{
    return document.isArray() ? typeName<QJsonArray>() : typeName<QJsonObject>();
}

template <typename T> bool holds(const QJsonDocument& document);
template <> bool holds<QJsonObject>(const QJsonDocument& document) { return document.isObject(); }
template <> bool holds<QJsonArray>(const QJsonDocument& document) { return document.isArray(); }

template <typename T> T take(const QJsonDocument& document);
template <> QJsonObject take<QJsonObject>(const QJsonDocument& document) { return document.object(); }
template <> QJsonArray take<QJsonArray>(const QJsonDocument& document) { return document.array(); }

}

// These lines go to the system log directly: they report what the library handed over, even
// before or apart from the application's own logging. The application's log names the reason
// too, since what is lost here (a batch of events, say) shows nowhere else.
template <typename T>
std::optional<T> fromOwnedJson(const char* owned, const char* operation)
{
    const std::unique_ptr<const char, FreeText> text(owned);
    if (!text) {
        syslog(LOG_ERR, "%s: trying parse NULL as json.", operation);
        CVLogError("{}: the library gave no text", operation);
        return std::nullopt;
    }
    const qsizetype size = qsizetype(std::strlen(text.get()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromRawData(text.get(), size), &error);
    if (error.error != QJsonParseError::NoError || document.isNull()) {
        syslog(LOG_ERR, "Failed to parse JSON: %s", loggableInput(text.get()));
        CVLogError("{}: the library's text of {} bytes is not read: {} at byte {}", operation, size,
                   error.errorString().toStdString(), error.offset);
        return std::nullopt;
    }
    if (!holds<T>(document)) {
        syslog(LOG_ERR, "%s: invalid json type. Expected %s, got %s. Input is: %s", operation, typeName<T>(),
               typeName(document), loggableInput(text.get()));
        CVLogError("{}: the library's text is not read: a {} where a {} was expected", operation,
                   typeName(document), typeName<T>());
        return std::nullopt;
    }
    return take<T>(document);
}

template std::optional<QJsonObject> fromOwnedJson<QJsonObject>(const char*, const char*);
template std::optional<QJsonArray> fromOwnedJson<QJsonArray>(const char*, const char*);
