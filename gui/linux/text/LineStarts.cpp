/*
 * Lets QTextLayout break the text and records where each line starts.
 */
#include "text/LineStarts.h"

#include <QTextLayout>

QList<qsizetype> lineStarts(const QString& text, const QFont& font, int width, qsizetype most)
{
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    QList<qsizetype> starts;
    layout.beginLayout();
    while (starts.size() < most) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // This fixes where the line ends, and so where the next createLine starts.
        line.setLineWidth(width);
        starts.append(line.textStart());
    }
    layout.endLayout();
    // Even with most at 0 the result has one entry.
    if (starts.isEmpty())
        starts.append(0);
    return starts;
}
