#include "ShownToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolTip>
#include <QWidget>

namespace {

QLabel* shownTipLabel()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return qobject_cast<QLabel*>(widget);
    }
    return nullptr;
}

QStringList markupOf(const QTextDocument& document)
{
    QStringList markup;
    if (!document.rootFrame()->childFrames().isEmpty())
        markup.append(QStringLiteral("table"));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.fontWeight() > QFont::Normal)
                markup.append(QStringLiteral("bold"));
            if (format.fontItalic())
                markup.append(QStringLiteral("italic"));
            if (format.isAnchor())
                markup.append(QStringLiteral("link"));
            if (format.isImageFormat())
                markup.append(QStringLiteral("picture"));
        }
    }
    markup.removeDuplicates();
    return markup;
}

// Reads the label that is shown, then takes it away at once (Qt hides it only after a while),
// so that the next reading cannot find it.
ShownToolTip readAndClose()
{
    ShownToolTip shown;
    QLabel* label = shownTipLabel();
    if (!label)
        return shown;
    // Qt lays out a rich-text label in a document of its own; a plain one has none.
    if (const auto* document = label->findChild<QTextDocument*>()) {
        shown.text = document->toPlainText();
        shown.markup = markupOf(*document);
    } else {
        shown.text = label->text();
    }
    delete label;
    return shown;
}

} // namespace

ShownToolTip toolTipShownBy(QWidget* widget, const QPoint& point)
{
    QHelpEvent event(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
    return readAndClose();
}

ShownToolTip toolTipShowing(const QString& toolTip)
{
    QToolTip::showText(QPoint(100, 100), toolTip);
    return readAndClose();
}
