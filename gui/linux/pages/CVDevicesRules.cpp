/*
 * Works out how the rows and banners of the devices page look, purely from the arguments: no state
 * is kept between calls. A row's buttons take two steps: deviceRowButtons picks them and their
 * order, and layoutDeviceRowButtons places them, so its sizes must come in that same order.
 */
#include "pages/CVDevicesRules.h"

#include "text/IsolatedText.h"
#include "text/PlainToolTip.h"
#include "model/Device.h"
#include "model/JsonValues.h"
#include "model/Node.h"

#include <algorithm>

int devicesRowHeight(const Node* node, const Device* device)
{
    // The device decides even when a node is passed too; with neither, the height is 0.
    if (device)
        return kDeviceRowHeight + (device->hasError() ? kDeviceErrorBandHeight : 0);
    return node ? kNodeRowHeight : 0;
}

NodeRowColors nodeRowColors(bool local)
{
    return local ? NodeRowColors{0xACACAC, 0xFFFFFF} : NodeRowColors{0xDCDCDC, 0x353535};
}

QString invitesButtonImageName(bool hasOutgoingInvites, bool active, bool rowHovered)
{
    // Outgoing invites come first: their image shows even on a row that is not hovered.
    if (hasOutgoingInvites)
        return active ? QStringLiteral("btn-link-hover-black") : QStringLiteral("btn-link-hover");
    if (active)
        return QStringLiteral("btn-link-border");
    return rowHovered ? QStringLiteral("btn-link") : QString();
}

namespace {

QString JoinPresent(const QStringList& parts, const QString& separator)
{
    QStringList present;
    // Trimming only tests for blank parts; a part that is kept goes in with its own spaces.
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            present.append(part);
    return present.join(separator);
}

} // namespace

QString deviceRowAccessibleDescription(const QString& status, const QString& error, const QStringList& buttonTitles)
{
    return JoinPresent(QStringList{status, error} + buttonTitles, QStringLiteral(". "));
}

QString deviceRowToolTip(const QString& description, const QString& status, const QString& error)
{
    // The description is chosen by whoever shares the device: isolated line by line.
    const QString shownDescription = description.trimmed().isEmpty() ? QString() : isolatedLines(description);
    return plainToolTip(JoinPresent({shownDescription, status, error}, QStringLiteral("\n")));
}

QString closeErrorImageName(bool hovered)
{
    return hovered ? QStringLiteral("Red_hover_cross") : QStringLiteral("Path 14");
}

QStringList bannerIdsInOrder(const QJsonObject& banners)
{
    QStringList ids = banners.keys();
    // Compares by character code, case-sensitively: "b10" comes before "b2", and "Z" before "a".
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    return ids;
}

bool bannerIsValid(const QJsonObject& banner)
{
    return jsonBool(banner.value(QStringLiteral("valid")));
}

CVNotificationType bannerType(const QJsonObject& banner)
{
    const QJsonValue severity = banner.value(QStringLiteral("severity"));
    // The number may arrive as a string: "2" and 2 both give green. Text that is no integer reads
    // as 0, so yellow; -1 or 7 falls to red.
    const int level = severity.isString() ? severity.toString().toInt() : severity.toInt(0);
    switch (level) {
    case 0:
        return CVNotificationType::Yellow;
    case 1:
        return CVNotificationType::Blue;
    case 2:
        return CVNotificationType::Green;
    default:
        return CVNotificationType::Red;
    }
}

QList<DeviceRowButton> deviceRowButtons(bool showInvitesButton, bool showAcceptButton)
{
    QList<DeviceRowButton> buttons;
    if (showInvitesButton)
        buttons.append(DeviceRowButton::Invites);
    buttons.append(DeviceRowButton::Main);
    if (showAcceptButton)
        buttons.append(DeviceRowButton::Accept);
    return buttons;
}

DeviceRowButtonFrames layoutDeviceRowButtons(const QRect& descriptionField, int rowRight, const QList<QSize>& sizes)
{
    constexpr int kGap = 12;
    constexpr int kRightMargin = 20;
    DeviceRowButtonFrames result;
    int total = 0;
    for (const QSize& size : sizes)
        total += size.width();
    // One gap fewer than buttons; the lower bound keeps an empty list from counting a gap of -12.
    total += kGap * int(std::max<qsizetype>(0, sizes.size() - 1));
    result.buttonsRight = rowRight - kRightMargin;
    // With rowRight 400 and widths 80 and 60, total is 152 and buttonsRight 380: the buttons start
    // at 228 and 320, and the description ends at 216.
    int x = result.buttonsRight - total;
    for (const QSize& size : sizes) {
        result.frames.append(QRect(x, descriptionField.top() + (descriptionField.height() - size.height()) / 2, size.width(), size.height()));
        x += size.width() + kGap;
    }
    // Without buttons the added gap cancels the one subtracted below, so the description reaches
    // buttonsRight. Buttons too wide for the row leave it no width, never a negative one.
    const int firstLeft = result.frames.isEmpty() ? result.buttonsRight + kGap : result.frames.first().left();
    result.descriptionRight = std::max(descriptionField.left(), firstLeft - kGap);
    return result;
}
