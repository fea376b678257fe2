/*
 * Runs a paint callback on a device that draws nothing and keeps its texts, and checks texts for
 * direction controls. QPainter asks the device for its size and resolution and sends its drawing
 * to the device's engine, where only text items leave a trace. The recorded pieces are copied out
 * once the painter has ended.
 */
#include "PaintedTexts.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <climits>

namespace {

class TextRecorder : public QPaintEngine
{
public:
    QList<PaintedText> texts;

    // All features are claimed so that QPainter passes its work on as it is instead of emulating
    // some of it with other drawing calls.
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        // The point is on the baseline, so the frame starts one ascent above it: at (10, 50) with
        // ascent 12, descent 3 and width 40 it is (10, 38), 40 by 15, before the painter's
        // transform is applied.
        const QRectF frame(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        texts.append({item.text(), painter()->pen().color(), painter()->combinedTransform().mapRect(frame)});
    }
    Type type() const override { return QPaintEngine::User; }
};

class TextDevice : public QPaintDevice
{
public:
    explicit TextDevice(const QSize& size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    QList<PaintedText> texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmWidthMM:
            // Pixels to millimetres at 96 dpi (25.4 mm an inch) in whole numbers: 800 pixels give
            // 211.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because paintEngine() is const but must return an engine that can be written to.
    mutable TextRecorder m_engine;
};

} // namespace

QList<PaintedText> paintedTexts(const QSize& size, const std::function<void(QPainter&)>& paint)
{
    TextDevice device(size);
    {
        QPainter painter(&device);
        paint(painter);
    }
    return device.texts();
}

QString joinedTexts(const QList<PaintedText>& pieces)
{
    QString joined;
    for (const PaintedText& piece : pieces)
        joined += piece.text;
    return joined;
}

QString directionControlFault(const QString& text)
{
    int open = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x202A && u <= 0x202E)
            return QStringLiteral("an embedding, override or their pop U+%1").arg(int(u), 4, 16, QLatin1Char('0'));
        if (u == 0x200E || u == 0x200F || u == 0x061C)
            return QStringLiteral("a direction mark U+%1").arg(int(u), 4, 16, QLatin1Char('0'));
        // The variable counts the isolates open so far: one opener and one U+2069 take it 0, 1, 0,
        // while a U+2069 met at 0 is reported at once.
        if (u >= 0x2066 && u <= 0x2068)
            ++open;
        else if (u == 0x2069 && open-- == 0)
            return QStringLiteral("an isolate closed where none is open");
        else if (u == u'\n' && open > 0)
            return QStringLiteral("an isolate open at a line end");
    }
    return open > 0 ? QStringLiteral("an isolate left open") : QString();
}
