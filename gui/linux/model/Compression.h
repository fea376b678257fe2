#pragma once

#include "model/ModelObject.h"

#include <QJsonObject>
#include <QString>

// The three compression modes of a connection. Exactly three shared instances exist; compare
// them by tag (also the tag of the compression menu items and of the preference choice).
class Compression : public ModelObject
{
    Q_OBJECT

public:
    static const Compression* bestSpeed();
    static const Compression* bestSize();
    static const Compression* none();

    // 1, 2, 3 give the shared values; anything else nullptr.
    static const Compression* compressionFromInteger(qint64 tag);
    // "bestspeed"/"lz4", "bestsize"/"zlib", "no"; exact and case-sensitive, else nullptr.
    static const Compression* compressionFromString(const QString& text);
    // compressionFromString of the dictionary's "compress".
    static const Compression* compressionFromJson(const QJsonObject& dictionary);

    qint64 tag() const { return m_tag; }
    QString stringValue() const;
    QString description() const { return stringValue(); }
    QJsonObject jsonValue() const;
    void updateJson(QJsonObject& dictionary) const;

private:
    explicit Compression(qint64 tag);

    const qint64 m_tag;
};
