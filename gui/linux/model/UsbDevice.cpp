/*
 * Adds the USB numbers to a Device and derives its icon and description from them.
 * Node::addDeviceFromJson() creates the object and passes it each record; updateFromJson() lets
 * Device take its part, then stores class, subclass and protocol as single bytes. Each of these
 * announces its key, and the merged dependency table announces the imageName key after it.
 * imageName() and makeDescriptionText() hold no state and choose by the stored bytes at each call.
 */
#include "model/UsbDevice.h"

#include "bridge/CorvantiKeys.h"
#include "text/Localizer.h"
#include "model/ModelKeys.h"

namespace {

// A number member cut to its low 8 bits; absent (or not an integral number) gives 0.
quint8 lowByte(const QJsonValue& value)
{
    // 259 becomes 3 and -1 becomes 255, so the switches below see values from 0 to 255.
    return quint8(value.toInteger() & 0xff);
}

} // namespace

UsbDevice::UsbDevice(const QString& deviceId, Node* node)
    : Device(deviceId, node)
{
}

const ModelObject::KeyDependencies& UsbDevice::keyDependencies() const
{
    // Built at the first call and then shared by all objects of the class. The qualified call to
    // Device's version avoids virtual dispatch, which would enter this function again while the
    // static is still being initialized.
    static const KeyDependencies table = [this] {
        KeyDependencies combined = Device::keyDependencies();
        const KeyDependencies own = dependenciesFrom({
            {ModelKey::imageName, {ModelKey::usbClass, ModelKey::subClass, ModelKey::protocol}},
            {ModelKey::descriptionText, {ModelKey::image, ModelKey::nodeLocal}},
        });
        // Lists are appended to, not replaced: a key present in both tables keeps the derived keys
        // Device gave it. A key new to the table starts from an empty list.
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            combined[it.key()].append(it.value());
        return combined;
    }();
    return table;
}

void UsbDevice::updateFromJson(const QJsonObject& record)
{
    Device::updateFromJson(record);
    // Without USB details this is an empty object: all three numbers become 0, and the image is
    // "other".
    const QJsonObject info = cvUsbInfo(record).toObject();
    // The three keys are announced one after another, so an observer of imageName may first see
    // the new class with the old subclass and protocol. By the announcement that follows protocol
    // all three are new.
    changeValueForKey(ModelKey::usbClass, [this, &info] { m_usbClass = lowByte(cvClass(info)); });
    changeValueForKey(ModelKey::subClass, [this, &info] { m_subClass = lowByte(cvSubClass(info)); });
    changeValueForKey(ModelKey::protocol, [this, &info] { m_protocol = lowByte(cvProtocol(info)); });
}

QString UsbDevice::imageName() const
{
    // For most classes the number alone decides; 224 and 239 also need subclass and protocol. 224
    // with 1 and 4 gives bluetooth, 224 with 1 and 2 gives wifi, and 224 with 1 and 3 matches
    // neither and falls through to "other".
    switch (m_usbClass) {
    case 1:
        return QStringLiteral("audio_device");
    case 2:
    case 10:
        return QStringLiteral("communications");
    case 3:
        return QStringLiteral("keyboard");
    case 5:
        return QStringLiteral("joystick");
    case 6:
        return QStringLiteral("still_imaging");
    case 7:
        return QStringLiteral("printer");
    case 8:
        return QStringLiteral("server");
    case 11:
        return QStringLiteral("card_reader");
    case 13:
        return QStringLiteral("security");
    case 14:
        return QStringLiteral("videocam");
    case 15:
        return QStringLiteral("heart_monitor");
    case 16:
        return QStringLiteral("audio_video");
    case 220:
        return QStringLiteral("ampermeter");
    case 224:
        if (m_subClass == 1 && (m_protocol == 1 || m_protocol == 4))
            return QStringLiteral("bluetooth");
        if ((m_subClass == 1 && m_protocol == 2) || (m_subClass == 2 && m_protocol >= 1 && m_protocol <= 3))
            return QStringLiteral("wifi");
        break;
    case 239:
        if (m_subClass == 4 && m_protocol >= 1 && m_protocol <= 7)
            return QStringLiteral("wifi");
        break;
    default:
        break;
    }
    return QStringLiteral("other");
}

QString UsbDevice::makeDescriptionText() const
{
    // The default stands for each class without a case below, 239 among them.
    const char* key = "usb-other-text";
    switch (m_usbClass) {
    case 1:
        key = "usb-audio_device-text";
        break;
    case 2:
    case 10:
        key = "usb-communications-text";
        break;
    case 3:
        // Protocol tells keyboard and mouse apart in the text, whereas imageName() gives the
        // keyboard image to the whole class.
        key = m_protocol == 1 ? "usb-hid-keyboard-text" : m_protocol == 2 ? "usb-hid-mouse-text" : "usb-hid-text";
        break;
    case 5:
        key = "usb-joystick-text";
        break;
    case 6:
        key = "usb-still_imaging-text";
        break;
    case 7:
        key = "usb-printer-text";
        break;
    case 8:
        key = "usb-storage-text";
        break;
    case 11:
        key = "usb-card_reader-text";
        break;
    case 13:
        key = "usb-security-text";
        break;
    case 14:
        key = "usb-videocam-text";
        break;
    case 15:
        key = "usb-heart_monitor-text";
        break;
    case 16:
        key = "usb-audio_video-text";
        break;
    case 220:
        key = "usb-diagnostic-text";
        break;
    case 224:
        key = "usb-wireless-text";
        break;
    default:
        break;
    }
    return Localizer::localizedStringForKey(QString::fromLatin1(key));
}
