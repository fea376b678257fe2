#pragma once

#include <QRectF>
#include <QString>

class QPainter;

// The drawing of an image-backed push button: the whole button is one named image stretched
// with fixed corners, the title is centred in the scheme's colour and size. A scheme is a
// subclass that answers the four questions below.
class CVColoredButtonCell
{
public:
    static constexpr int kLeftCap = 4;
    static constexpr int kTopCap = 12;

    virtual ~CVColoredButtonCell() = default;

    virtual QString imagePrefix() const { return QString(); }
    virtual quint32 textColorInt() const { return 0; }
    virtual quint32 disabledTextColorInt() const { return 0; }
    // In points, which on this platform are logical pixels.
    virtual int textFontSize() const { return 0; }

    // The prefix, followed by "_press" while highlighted, else by "_disabled" while disabled.
    QString imageName(bool highlighted, bool enabled) const;
    void drawImage(QPainter& painter, const QRectF& bounds, bool highlighted, bool enabled) const;
    // Draws the title centred in frame and returns the exact rectangle of its natural size.
    QRectF drawTitle(QPainter& painter, const QString& title, const QRectF& frame, bool enabled) const;
};

class CVBlueButtonCell : public CVColoredButtonCell
{
public:
    QString imagePrefix() const override { return QStringLiteral("l_button"); }
    quint32 textColorInt() const override { return 0xFFFFFF; }
    quint32 disabledTextColorInt() const override { return 0xDCDCDC; }
    int textFontSize() const override { return 13; }
};

class CVGrayButtonCell : public CVColoredButtonCell
{
public:
    QString imagePrefix() const override { return QStringLiteral("c_button"); }
    quint32 textColorInt() const override { return 0x353535; }
    quint32 disabledTextColorInt() const override { return 0xACACAC; }
    int textFontSize() const override { return 13; }
};

class CVDeviceButtonCell : public CVColoredButtonCell
{
public:
    QString imagePrefix() const override { return QStringLiteral("d_button"); }
    quint32 textColorInt() const override { return 0x353535; }
    quint32 disabledTextColorInt() const override { return 0xACACAC; }
    int textFontSize() const override { return 12; }
};
