#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

// What a tooltip shows the user, read from Qt's own tooltip label: its text as laid out (lines
// joined by line feeds) and what of it Qt took for markup ("bold", "italic", "link", "picture",
// "table"); nothing when the tooltip is plain. Empty when no tooltip is shown.
struct ShownToolTip
{
    QString text;
    QStringList markup;
};

// The tooltip the widget shows when the pointer rests at the point (in its coordinates).
ShownToolTip toolTipShownBy(QWidget* widget, const QPoint& point);
// A tooltip of this text, shown as any widget shows its own.
ShownToolTip toolTipShowing(const QString& toolTip);
