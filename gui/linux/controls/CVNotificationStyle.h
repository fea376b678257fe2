#pragma once

#include <QColor>
#include <QString>

// The four looks of a notice: red for errors, blue for information; banners use all four.
enum class CVNotificationType : int {
    Red = 0,
    Yellow = 1,
    Green = 2,
    Blue = 3,
};

struct CVNotificationStyle
{
    QColor fill;
    QColor border;
    // The close button's image while the pointer is on it.
    QString hoverImage;

    static CVNotificationStyle forType(CVNotificationType type);
    // The close button's image at other times.
    static QString closeImage();
};
