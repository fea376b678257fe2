/*
 * Maps each notice type to its fixed colours and the name of its hover picture.
 */
#include "controls/CVNotificationStyle.h"

CVNotificationStyle CVNotificationStyle::forType(CVNotificationType type)
{
    switch (type) {
    // QColor ignores the alpha bits of a QRgb, so these colours are opaque although their top byte
    // is zero.
    case CVNotificationType::Red: return {QColor(QRgb(0xFD7B7B)), QColor(QRgb(0xE36E6E)), QStringLiteral("Red_hover_cross")};
    case CVNotificationType::Yellow: return {QColor(QRgb(0xFDE07B)), QColor(QRgb(0xE3C96E)), QStringLiteral("Yelow_hover_cross")};
    case CVNotificationType::Green: return {QColor(QRgb(0x9AFACC)), QColor(QRgb(0x83D4AD)), QStringLiteral("Green_hover_cross")};
    case CVNotificationType::Blue: return {QColor(QRgb(0xBBDDFD)), QColor(QRgb(0xA7C6E3)), QStringLiteral("Blue_hover_cross")};
    }
    // Reached only by a value outside the enumerators, such as a cast 7.
    return forType(CVNotificationType::Red);
}

QString CVNotificationStyle::closeImage()
{
    return QStringLiteral("Path 14");
}
