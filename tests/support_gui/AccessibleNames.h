#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

// The controls under root (buttons, fields, lists) that a screen reader would announce without
// a name, as "objectName:class".
inline QStringList UnnamedControls(QWidget* root)
{
    QStringList unnamed;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)
            || qobject_cast<QAbstractItemView*>(widget);
        // Hidden on purpose (not merely on a page that is not shown): no screen reader meets it.
        if (!control || widget->isHidden())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(widget->objectName() + QLatin1Char(':') + QString::fromLatin1(widget->metaObject()->className()));
    }
    return unnamed;
}
