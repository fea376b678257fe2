#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

// One pane of a preferences window: its content, the control that gets the focus when it is
// shown, its key (also its toolbar item's), the label of its toolbar item and of the window
// while it is shown, and the toolbar item's image.
class DSPreferencesPane
{
public:
    DSPreferencesPane(QWidget* contentView, QWidget* firstResponder, const QString& identifier, const QString& label,
                      const QIcon& icon)
        : contentView(contentView)
        , firstResponder(firstResponder)
        , identifier(identifier)
        , label(label)
        , icon(icon)
    {
    }

    QPointer<QWidget> contentView;
    QPointer<QWidget> firstResponder;
    QString identifier;
    QString label;
    QIcon icon;
};
