#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>

// Small text operations of the interface: the e-mail check, URL encoding, placeholders and
// joining of optional parts.

// True when the whole text is an e-mail address of the form local@domain.tld.
bool isValidEmailAddress(const QString& text);

// The text's UTF-8 bytes percent-encoded with upper-case digits, all but ASCII letters, digits
// and "-._~" (reserved characters such as "/", "?", "&" and "=" included).
QString urlEncoded(const QString& text);

// A word in braces such as "{name}" in a text, and what it stands for.
struct Placeholder
{
    const char* name;
    QVariant value;
};

// The text with every occurrence of each placeholder replaced by its value: a number by its
// decimal text, a text by itself, an invalid value by nothing. One pass over the text: what a
// value brings in is never searched again, so an address written "{node}@..." or a computer
// named "{email}" shows as it is.
QString s(const QString& text, std::initializer_list<Placeholder> placeholders);
QString s(const QString& text, const char* placeholder, const QVariant& value);

// A menu text as plain text: its access key marker "&" taken out, "&&" read as one "&".
QString withoutAccessKey(const QString& text);

// first + separator + second when both are present, else whichever is present.
std::optional<QString> join(const std::optional<QString>& first, const std::optional<QString>& second,
                            const QString& separator);

// Compares two texts in which every run of ASCII digits counts by its value, whatever its length
// or leading zeros ("9" before "10", "2.010" equals "2.10"); other characters compare one by one.
// Negative, zero or positive as a sorts before, with or after b. Computer ids and package
// versions are ordered by it.
int compareWithNumbers(const QString& a, const QString& b);
