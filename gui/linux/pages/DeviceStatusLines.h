#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// A device's status line as its row draws it: one line when it fits the width, else two, broken
// between words where it can be. When two are not enough, the names in it (its isolated texts: an
// address, a computer's name) are cut short, the longest first and each only as far as needed, so
// that the application's words and the traffic at its end stay whole; what two lines cannot hold
// even with the names cut to an ellipsis is cut at the end of the second. No isolate reaches past
// the end of a line.
QStringList deviceStatusLines(const QString& status, const QFont& font, int width);
