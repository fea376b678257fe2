#pragma once

#include <QFont>
#include <QList>
#include <QString>

// Where the text's lines start when it wraps at the width, between words where it can and
// anywhere in a word too long for a line; only the first `most` lines are laid out. The empty
// text has one line.
QList<qsizetype> lineStarts(const QString& text, const QFont& font, int width, qsizetype most);
