#pragma once

#include "controls/CVNotificationStyle.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRect>
#include <QStringList>

class Device;
class Node;

// The display rules of the devices list and its banners, free of any widget.

// Row heights in points: a computer 28, a device 60, a device with an error 90.
inline constexpr int kNodeRowHeight = 28;
inline constexpr int kDeviceRowHeight = 60;
inline constexpr int kDeviceErrorBandHeight = 30;
int devicesRowHeight(const Node* node, const Device* device);

// Background and text colours (0xRRGGBB) of a computer row.
struct NodeRowColors
{
    quint32 background;
    quint32 text;
};
NodeRowColors nodeRowColors(bool local);

inline constexpr quint32 kErrorBandFill = 0xFD7B7B;
inline constexpr quint32 kErrorBandEdge = 0xE36E6E;

// The invites button's image; null for none. Active: the pointer is on the button or the
// popover is open for this device.
QString invitesButtonImageName(bool hasOutgoingInvites, bool active, bool rowHovered);
// The error line's close button.
QString closeErrorImageName(bool hovered);

// A device row is painted, so its texts reach screen readers and tooltips through the model:
// the description of a row for a screen reader (its status line, error and button titles), and
// its tooltip (every text of the row, whole, as the drawing may cut them; plain text, the
// description isolated). Empty parts are left out.
QString deviceRowAccessibleDescription(const QString& status, const QString& error, const QStringList& buttonTitles);
QString deviceRowToolTip(const QString& description, const QString& status, const QString& error);

// Banner ids in the order they are applied (plain string order).
QStringList bannerIdsInOrder(const QJsonObject& banners);
// "valid" read as any boolean member of the service's records (jsonBool).
bool bannerIsValid(const QJsonObject& banner);
// "severity" 0 yellow, 1 blue, 2 green, anything else red; absent reads as 0.
CVNotificationType bannerType(const QJsonObject& banner);

// The buttons of a device row, left to right after the description field.
enum class DeviceRowButton { Invites, Main, Accept };
QList<DeviceRowButton> deviceRowButtons(bool showInvitesButton, bool showAcceptButton);

// Where a device row's buttons stand: 12 points apart, the last one 20 points before the row's
// right edge, vertically centred on the description field. The description field ends 12
// points before the first button.
struct DeviceRowButtonFrames
{
    QList<QRect> frames; // in the order of the buttons given
    int descriptionRight = 0;
    int buttonsRight = 0; // where the last button ends
};
DeviceRowButtonFrames layoutDeviceRowButtons(const QRect& descriptionField, int rowRight, const QList<QSize>& sizes);
