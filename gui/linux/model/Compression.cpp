/*
 * Represents each compression mode by one shared immutable object, created on first use and handed
 * out as a pointer that callers must not delete. Integers, strings and JSON all lead to these same
 * objects through the static lookups, which return nullptr for what they do not recognise. The way
 * back to text always uses one canonical name.
 */
#include "model/Compression.h"

#include "bridge/CorvantiKeys.h"

namespace {
constexpr qint64 kBestSpeedTag = 1;
constexpr qint64 kBestSizeTag = 2;
constexpr qint64 kNoneTag = 3;
} // namespace

Compression::Compression(qint64 tag)
    : m_tag(tag)
{
}

const Compression* Compression::bestSpeed()
{
    static const Compression value(kBestSpeedTag);
    return &value;
}

const Compression* Compression::bestSize()
{
    static const Compression value(kBestSizeTag);
    return &value;
}

const Compression* Compression::none()
{
    static const Compression value(kNoneTag);
    return &value;
}

const Compression* Compression::compressionFromInteger(qint64 tag)
{
    switch (tag) {
    case kBestSpeedTag:
        return bestSpeed();
    case kBestSizeTag:
        return bestSize();
    case kNoneTag:
        return none();
    default:
        return nullptr;
    }
}

const Compression* Compression::compressionFromString(const QString& text)
{
    // Two spellings share one value, so the original is not kept: "lz4" read here is written back
    // by stringValue as "bestspeed".
    if (text == CorvantiCompression_Bestspeed || text == CorvantiCompression_Lz4)
        return bestSpeed();
    if (text == CorvantiCompression_Bestsize || text == CorvantiCompression_Zlib)
        return bestSize();
    if (text == CorvantiCompression_No)
        return none();
    return nullptr;
}

const Compression* Compression::compressionFromJson(const QJsonObject& dictionary)
{
    const QJsonValue value = cvConnectInfoCompression(dictionary);
    // A missing or non-string value gives nullptr, which is distinct from none(), the explicit
    // "no".
    return value.isString() ? compressionFromString(value.toString()) : nullptr;
}

QString Compression::stringValue() const
{
    switch (m_tag) {
    case kBestSpeedTag:
        return CorvantiCompression_Bestspeed;
    case kBestSizeTag:
        return CorvantiCompression_Bestsize;
    // Covers the tag of none(): the constructor is private and is called with the three known tags
    // only.
    default:
        return CorvantiCompression_No;
    }
}

QJsonObject Compression::jsonValue() const
{
    return QJsonObject{{CorvantiKey_ConnParams_Compression, stringValue()}};
}

void Compression::updateJson(QJsonObject& dictionary) const
{
    dictionary.insert(CorvantiKey_ConnParams_Compression, stringValue());
}
