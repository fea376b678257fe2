#pragma once

#include <QColor>
#include <QString>

// Colours written as numbers, the way the application's tables give them.

// 0xRRGGBB as an sRGB colour, fully opaque; bits above the low 24 are ignored.
QColor colorWithInt(quint32 rgb);
// Three components 0 to 255 (clamped), fully opaque.
QColor colorWithIntRed(int red, int green, int blue);
// The hexadecimal number at the start of the text ("#" optional) read as 0xRRGGBB; black when
// the text starts with no hexadecimal digit.
QColor colorWithHex(const QString& text);
// The grey whose three components are number / 255 (number clamped to 0 to 255).
QColor colorWithNumber(int number);
