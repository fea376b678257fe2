/*
 * Lays out, paints and hit-tests a device's row. All of it starts from framesFor, which works out
 * the frames from the row, the device and the font, so that painting, the pointer, the keyboard
 * focus and the description editor agree on where things stand. Painting goes through paint, which
 * reuses a composed picture under the key from lookKey when the background is opaque, and
 * otherwise calls paintContent directly. Hover, press, focus and open-editor state is not kept
 * here but asked of the devices view, with parts passed as integers.
 */
#include "pages/CVDeviceCellView.h"

#include "text/IsolatedText.h"
#include "text/Localizer.h"
#include "controls/CVColoredButtonCell.h"
#include "controls/CVColors.h"
#include "controls/CVImages.h"
#include "controls/ComposedPixmap.h"
#include "controls/FocusFrame.h"
#include "model/Device.h"
#include "pages/CVDevicesModel.h"
#include "pages/CVDevicesView.h"
#include "pages/DeviceStatusLines.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>

namespace {

constexpr int kInvitesButtonSide = 24;
constexpr int kButtonHeight = 24;
constexpr int kCloseSide = 14;

QString acceptTitle()
{
    return Localizer::localizedStringForKey(QStringLiteral("device/invite/accept.button"));
}

// The pixel size replaces whatever size the base font had; family and weight stay.
QFont titleFont(const QFont& base, int size)
{
    QFont font(base);
    font.setPixelSize(size);
    return font;
}

// The title's width at 12 pixels plus 28, but at least 80: a title 40 wide gives 80, one 100 wide
// gives 128.
int textButtonWidth(const QString& title, const QFont& font)
{
    return std::max(80, QFontMetrics(titleFont(font, 12)).horizontalAdvance(title) + 28);
}

} // namespace

// Works in the coordinates of the given row, so a row at the origin gives frames for a picture of
// its own. A part that is not shown has no entry among the buttons, or an empty rectangle.
CVDeviceCellView::Frames CVDeviceCellView::framesFor(const QRect& row, const Device& device, const QFont& font)
{
    Frames frames;
    frames.icon = QRect(row.left() + 12, row.top() + 10, 40, 40);
    // The description first gets all the width right of the icon; the layout of the buttons then
    // cuts it down. A row narrower than 64 gives a width of 0, not a negative one.
    const QRect description(row.left() + 64, row.top() + 8, std::max(0, row.width() - 64), 22);
    const QList<DeviceRowButton> kinds = deviceRowButtons(device.showInvitesButton(), device.showAcceptButton());
    // Sizes go in the same order as the kinds, since the frames that come back are matched to them
    // by position.
    QList<QSize> sizes;
    for (DeviceRowButton kind : kinds) {
        switch (kind) {
        case DeviceRowButton::Invites:
            sizes.append(QSize(kInvitesButtonSide, kInvitesButtonSide));
            break;
        case DeviceRowButton::Main:
            sizes.append(QSize(textButtonWidth(device.buttonTitle(), font), kButtonHeight));
            break;
        case DeviceRowButton::Accept:
            sizes.append(QSize(textButtonWidth(acceptTitle(), font), kButtonHeight));
            break;
        }
    }
    // QRect::right() is the last column inside the row, so one is added to pass the edge itself:
    // 400 for a row 400 wide at 0.
    const DeviceRowButtonFrames laid = layoutDeviceRowButtons(description, row.right() + 1, sizes);
    for (qsizetype i = 0; i < kinds.size(); ++i)
        frames.buttons.insert(kinds.at(i), laid.frames.at(i));
    frames.description = QRect(description.left(), description.top(), laid.descriptionRight - description.left(), description.height());
    // The buttons stand on the description's line only: the status line below them runs to
    // where they end.
    frames.status = QRect(description.left(), row.top() + 32, std::max(0, laid.buttonsRight - description.left()), 20);
    // With a row 400 wide at 0, the close button starts at 399 - 20 - 14 = 365 and the error line
    // runs from 64 for 365 - 12 - 64 = 289, which leaves a gap of 12 between them.
    if (device.hasError()) {
        const int top = row.top() + kDeviceRowHeight;
        frames.closeError = QRect(row.right() - 20 - kCloseSide, top + (kDeviceErrorBandHeight - kCloseSide) / 2, kCloseSide, kCloseSide);
        frames.errorLine = QRect(description.left(), top, frames.closeError.left() - 12 - description.left(), kDeviceErrorBandHeight);
    }
    return frames;
}

// Finds the part under the pointer. A point in the row that hits no button, the icon or the error
// text for example, counts as the row itself; one outside it as none.
CVDeviceCellView::Part CVDeviceCellView::partAt(const QRect& row, const Device& device, const QFont& font, const QPoint& point)
{
    if (!row.contains(point))
        return Part::None;
    const Frames frames = framesFor(row, device, font);
    if (frames.closeError.contains(point))
        return Part::CloseError;
    // The hash gives the buttons in no fixed order, so the answer relies on their frames not
    // overlapping.
    for (auto it = frames.buttons.cbegin(); it != frames.buttons.cend(); ++it) {
        if (it.value().contains(point))
            return partOf(it.key());
    }
    return Part::Row;
}

// Ties the layout's button kinds to the row's parts; a new kind needs a case here, or it would act
// as the plain row.
CVDeviceCellView::Part CVDeviceCellView::partOf(DeviceRowButton button)
{
    switch (button) {
    case DeviceRowButton::Invites:
        return Part::Invites;
    case DeviceRowButton::Main:
        return Part::Main;
    case DeviceRowButton::Accept:
        return Part::Accept;
    }
    return Part::Row;
}

// A button that is not laid out is absent from the hash, and value() then gives an empty
// rectangle, which callers take as not shown.
QRect CVDeviceCellView::Frames::of(Part part) const
{
    switch (part) {
    case Part::Invites:
        return buttons.value(DeviceRowButton::Invites);
    case Part::Main:
        return buttons.value(DeviceRowButton::Main);
    case Part::Accept:
        return buttons.value(DeviceRowButton::Accept);
    case Part::CloseError:
        return closeError;
    case Part::None:
    case Part::Row:
        break;
    }
    return {};
}

QString CVDeviceCellView::partTitle(Part part, const Device& device)
{
    switch (part) {
    case Part::Invites:
        return Localizer::localizedStringForKey(QStringLiteral("invites-list-name"));
    case Part::Main:
        return device.buttonTitle();
    case Part::Accept:
        return Localizer::localizedStringForKey(QStringLiteral("device/invite/accept.button"));
    case Part::CloseError:
        return Localizer::localizedStringForKey(QStringLiteral("close"));
    case Part::None:
    case Part::Row:
        break;
    }
    return {};
}

QList<CVDeviceCellView::Part> CVDeviceCellView::keyboardParts(const Device& device)
{
    QList<Part> parts;
    // Taking the kinds from the same function as framesFor keeps the Tab order equal to the order
    // on screen. A disabled main button is passed over.
    for (DeviceRowButton kind : deviceRowButtons(device.showInvitesButton(), device.showAcceptButton())) {
        if (kind != DeviceRowButton::Main || device.isButtonEnabled())
            parts.append(partOf(kind));
    }
    if (device.hasError())
        parts.append(Part::CloseError);
    return parts;
}

void CVDeviceCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Device* device = devicesModel()->deviceAt(index);
    // The row may have gone from the model by the time it is painted.
    if (!device)
        return;
    // On an opaque background a copy of the row as painted before looks the same, and costs
    // far less than painting its images and texts again.
    const QRect row = option.rect;
    const QColor background = option.palette.color(QPalette::Base);
    if (background.alpha() == 255)
        drawComposed(
            *painter, row, lookKey(option, *device, index),
            [&](QPainter& picture) { paintContent(picture, QRect(QPoint(0, 0), row.size()), option, *device, index); }, background);
    else
        paintContent(*painter, row, option, *device, index);
    // Drawn over the finished row and kept out of the picture, so that selecting a row does not
    // need a new one.
    drawSelectionFrame(*painter, option);
}

// Whatever paintContent or drawButton comes to depend on must be added here too, or a row would go
// on showing an old picture after that value changed.
QString CVDeviceCellView::lookKey(const QStyleOptionViewItem& option, const Device& device, const QModelIndex& index) const
{
    const bool rowHovered = devicesView()->hoveredIndex() == index;
    ComposedKey key;
    // The hovered and pressed parts count only for the hovered row, so moving the pointer within
    // one row leaves the keys of the others as they were. While the editor is open the description
    // is not painted, and an empty text stands for it.
    key << QStringLiteral("device") << composedFontKey(option.font) << composedFontKey(QGuiApplication::font())
        << qint64(option.palette.color(QPalette::Base).rgba()) << qint64(option.palette.color(QPalette::Text).rgba())
        << device.image() << (devicesView()->isPersistentEditorOpen(index) ? QString() : device.descriptionText())
        << device.status() << qint64(device.statusColor()) << qint64(device.hasError()) << device.error()
        << qint64(rowHovered) << qint64(rowHovered ? devicesView()->hoveredPart() : 0)
        << qint64(rowHovered ? devicesView()->pressedPart() : 0) << qint64(devicesView()->invitesShownFor() == &device)
        << qint64(device.showInvitesButton()) << qint64(device.outgoingInvites() && !device.outgoingInvites()->isEmpty())
        << qint64(device.showAcceptButton()) << qint64(device.incomingInviteAccepted()) << device.buttonTitle()
        << qint64(device.isButtonEnabled()) << qint64(devicesView()->focusedPart(index));
    // The title is looked up only for rows that show the button.
    if (device.showAcceptButton())
        key << acceptTitle();
    return key.text();
}

// Paints from back to front: background, error band, icon, texts, buttons and last the keyboard
// focus, which must lie over the buttons.
void CVDeviceCellView::paintContent(QPainter& painter, const QRect& row, const QStyleOptionViewItem& option, const Device& device,
                                    const QModelIndex& index) const
{
    const Frames frames = framesFor(row, device, option.font);
    drawBackgroundRect(painter, row, option.palette.color(QPalette::Base));
    if (device.hasError()) {
        // The band below the 60-point row, with a frame around the row in the same red.
        const int width = row.width();
        painter.save();
        painter.translate(row.topLeft());
        painter.fillRect(QRect(0, kDeviceRowHeight, width, kDeviceErrorBandHeight), colorWithInt(kErrorBandFill));
        painter.setPen(QPen(colorWithInt(kErrorBandFill), 1));
        // A pen one wide is centred on its path, so the half-point offsets make it fill whole
        // pixels: for a row 400 wide the frame covers columns 0 to 399 and rows 0 to 59.
        painter.drawRect(QRectF(0.5, 0.5, width - 1, kDeviceRowHeight - 1));
        painter.setPen(QPen(colorWithInt(kErrorBandEdge), 1));
        // Lies on the first pixel row of the band, at 60.5, just below the frame.
        painter.drawLine(QPointF(0, kDeviceRowHeight + 0.5), QPointF(width, kDeviceRowHeight + 0.5));
        painter.restore();
        painter.save();
        painter.setPen(Qt::white);
        painter.drawText(frames.errorLine, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(option.font).elidedText(device.error(), Qt::ElideRight, frames.errorLine.width()));
        painter.restore();
        // Shown while the pointer is over the row, or the keyboard is on the button.
        const bool closeFocused = devicesView()->focusedPart(index) == int(Part::CloseError);
        if (devicesView()->hoveredIndex() == index || closeFocused) {
            // Focus gives the button the same look as the pointer over it.
            const bool onClose = closeFocused
                || (devicesView()->hoveredIndex() == index && devicesView()->hoveredPart() == int(Part::CloseError));
            const QImage close = CVImages::named(closeErrorImageName(onClose));
            if (!close.isNull())
                painter.drawImage(frames.closeError, close);
        }
    }
    const QImage icon = CVImages::named(device.image());
    if (!icon.isNull())
        painter.drawImage(frames.icon, icon);
    painter.save();
    QFont nickFont(option.font);
    nickFont.setBold(true);
    painter.setFont(nickFont);
    // The same pen is used whether or not the row is selected.
    painter.setPen(option.palette.color(QPalette::Text));
    // Whoever shares the device chose its description: isolated, it cannot turn itself around.
    if (!devicesView()->isPersistentEditorOpen(index))
        painter.drawText(frames.description, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(nickFont).elidedText(isolatedText(device.descriptionText()), Qt::ElideRight,
                                                           frames.description.width()));
    painter.setFont(option.font);
    painter.setPen(colorWithInt(device.statusColor()));
    // The status is fitted to the frame's width with the font it is drawn in; the number of lines
    // returned decides where they stand.
    const QStringList lines = deviceStatusLines(device.status(), option.font, frames.status.width());
    if (lines.size() == 1) {
        painter.drawText(frames.status, Qt::AlignVCenter | Qt::AlignLeft, lines.constFirst());
    } else {
        // Too long for its frame: the lines stand at the foot of the row, under the buttons.
        const int spacing = QFontMetrics(option.font).lineSpacing();
        // Room is reckoned for two lines. With a line spacing of 16 the first starts at 60 - 1 -
        // 32 = 27 and the second at 43, ending one pixel above the row's lower edge.
        QRect line(frames.status.left(), row.top() + kDeviceRowHeight - 1 - 2 * spacing, frames.status.width(), spacing);
        for (const QString& text : lines) {
            painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, text);
            line.translate(0, spacing);
        }
    }
    painter.restore();
    for (auto it = frames.buttons.cbegin(); it != frames.buttons.cend(); ++it)
        drawButton(painter, it.key(), it.value(), device, index);
    // Part::None is 0, so a row without keyboard focus skips this.
    if (const int focused = devicesView()->focusedPart(index))
        drawKeyboardFocus(painter, Part(focused), frames, option.palette);
}

void CVDeviceCellView::drawKeyboardFocus(QPainter& painter, Part part, const Frames& frames, const QPalette& palette)
{
    // The coloured buttons take the frame on their edge, as a focused button does; the small
    // pictures take it around them.
    const int around = part == Part::Invites || part == Part::CloseError ? 3 : 0;
    const QRect frame = frames.of(part);
    // A button that has gone since the keyboard moved to it shows no frame.
    if (!frame.isEmpty())
        drawFocusFrame(painter, frame.adjusted(-around, -around, around, around), palette);
}

void CVDeviceCellView::drawButton(QPainter& painter, DeviceRowButton kind, const QRect& frame, const Device& device,
                                  const QModelIndex& index) const
{
    const bool rowHovered = devicesView()->hoveredIndex() == index;
    if (kind == DeviceRowButton::Invites) {
        // The button looks active under the pointer, with the keyboard on it, or while the invites
        // of this very device are shown.
        const bool active = (rowHovered && devicesView()->hoveredPart() == int(Part::Invites))
            || devicesView()->focusedPart(index) == int(Part::Invites) || devicesView()->invitesShownFor() == &device;
        const bool hasInvites = device.outgoingInvites() && !device.outgoingInvites()->isEmpty();
        const QString name = invitesButtonImageName(hasInvites, active, rowHovered);
        // A null name means that there is no picture to show in this state, and the button's place
        // stays blank.
        if (!name.isNull()) {
            const QImage image = CVImages::named(name);
            if (!image.isNull())
                painter.drawImage(frame, image);
        }
        return;
    }
    const CVDeviceButtonCell mainCell;
    const CVBlueButtonCell acceptCell;
    // The two cells are of different types, so one is cast to their common base for the choice to
    // have a single type. It binds a reference to the cell itself, without a copy.
    const CVColoredButtonCell& cell = kind == DeviceRowButton::Main ? static_cast<const CVColoredButtonCell&>(mainCell) : acceptCell;
    // An invite that has been accepted leaves its button in place but disabled.
    const bool enabled = kind == DeviceRowButton::Main ? device.isButtonEnabled() : !device.incomingInviteAccepted();
    // The button is drawn pressed only while the pointer is on this row; leaving the row with the
    // mouse held draws it up again.
    const bool pressed = rowHovered && devicesView()->pressedPart() == int(kind == DeviceRowButton::Main ? Part::Main : Part::Accept);
    cell.drawImage(painter, frame, pressed, enabled);
    cell.drawTitle(painter, kind == DeviceRowButton::Main ? device.buttonTitle() : acceptTitle(), frame, enabled);
}

// The field starts without text: setEditorData fills it from the model's edit role. The parent
// widget owns it.
QWidget* CVDeviceCellView::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("nickTextField"));
    field->setPlaceholderText(Localizer::localizedStringForKey(QStringLiteral("device-description-placeholder")));
    // The placeholder disappears once there is text, so it also serves as the name a screen reader
    // gives the field.
    field->setAccessibleName(field->placeholderText());
    return field;
}

void CVDeviceCellView::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The field covers just the description's frame, leaving the buttons beside it free. If the
    // device has gone, the editor stays where it was.
    if (const Device* device = devicesModel()->deviceAt(index))
        editor->setGeometry(framesFor(option.rect, *device, option.font).description);
}
