/*
 * Masks secrets in JSON by a recursive walk that copies an object or array only once something
 * below it changes. For events there is a shortcut: eventLogText searches the ready text first and
 * has the JSON masked and written anew only when a secret may be in it. The quoted names it
 * searches for and the keys isSecret compares must stay in step, because a key known only to
 * isSecret would slip through the shortcut unmasked.
 */
#include "logging/SanitizePasswords.h"

#include "bridge/CorvantiKeys.h"
#include "Protocol/Node.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String kMask{"*****"};

bool isSecret(const QString& key)
{
    return key == CorvantiKey_ProxyAuth_Passwd || key == CorvantiKey_CmdParams_Password ||
           key == QLatin1String(corvanti::protocolv3::node::param::symmetric_key);
}

// True when something inside value was masked; masked then holds the copy.
bool mask(const QJsonValue& value, QJsonValue& masked)
{
    if (value.isObject()) {
        const QJsonObject input = value.toObject();
        QJsonObject output;
        bool changed = false;
        for (auto it = input.constBegin(); it != input.constEnd(); ++it) {
            QJsonValue member;
            // The key alone decides, so a secret holding an object or array is replaced whole and
            // not walked.
            if (isSecret(it.key()))
                member = kMask;
            else if (!mask(it.value(), member))
                continue;
            if (!changed)
                output = input;  // copied on the first change only
            // The loop reads input while changes go to output, so inserting here cannot disturb
            // the iterators.
            output.insert(it.key(), member);
            changed = true;
        }
        if (changed)
            masked = output;
        return changed;
    }
    if (value.isArray()) {
        const QJsonArray input = value.toArray();
        QJsonArray output;
        bool changed = false;
        for (qsizetype i = 0; i < input.size(); ++i) {
            QJsonValue element;
            if (!mask(input.at(i), element))
                continue;
            if (!changed)
                output = input;
            output.replace(i, element);
            changed = true;
        }
        if (changed)
            masked = output;
        return changed;
    }
    // Strings, numbers, booleans and null have no members to search; a bare string is left alone
    // because no key marks it as secret.
    return false;
}

}

QJsonValue sanitizePasswords(const QJsonValue& value)
{
    QJsonValue masked;
    return mask(value, masked) ? masked : value;
}


std::string maskedLogText(const QJsonObject& event)
{
    // The result is still an object, since mask replaces members and never the outermost value.
    const QByteArray text = QJsonDocument(sanitizePasswords(event).toObject()).toJson(QJsonDocument::Compact);
    return std::string(text.constData(), size_t(text.size()));
}

std::string eventLogText(std::string_view text, const QJsonObject& event)
{
    // Keys of secrets appear as themselves in compact JSON; an escape sequence could hide one,
    // so any such text takes the masking road too, as does text on several lines.
    const bool maybeSecret = text.empty() || text.find("\\u") != std::string_view::npos
        || text.find('\n') != std::string_view::npos
        || text.find("\"password\"") != std::string_view::npos
        || text.find("\"proxy_passwd\"") != std::string_view::npos
        || text.find("\"symmetric_key\"") != std::string_view::npos;
    return maybeSecret ? maskedLogText(event) : std::string(text);
}
