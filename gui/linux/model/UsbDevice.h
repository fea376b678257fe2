#pragma once

#include "model/Device.h"

// A USB device: its interface class, subclass and protocol choose its icon and the text that
// describes it when the user gave no description.
class UsbDevice : public Device
{
    Q_OBJECT

public:
    UsbDevice(const QString& deviceId, Node* node);

    quint8 usbClass() const { return m_usbClass; }
    quint8 subClass() const { return m_subClass; }
    quint8 protocol() const { return m_protocol; }

    void updateFromJson(const QJsonObject& record) override;

    // The icon's name by USB class ("keyboard", "wifi", ..., "other").
    QString imageName() const override;
    // The localized text by USB class.
    QString makeDescriptionText() const override;

protected:
    const KeyDependencies& keyDependencies() const override;

private:
    quint8 m_usbClass = 0;
    quint8 m_subClass = 0;
    quint8 m_protocol = 0;
};
