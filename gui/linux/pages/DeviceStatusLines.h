#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// A device's status line as its row draws it: one line when it fits the width, else two, broken
// between words where it can be. When two are not enough, the names in it (the isolated texts: an
// address, a computer's name) are cut short, the longest first and each only as far as needed, so
// that the application's words and the traffic at the end stay whole; only when the names cut to
// nothing are not enough either is the second line cut at its end, before the traffic. No isolate
// reaches past the end of a line. traffic: the status's end that is kept whole (may be empty).
QStringList deviceStatusLines(const QString& status, const QString& traffic, const QFont& font, int width);
