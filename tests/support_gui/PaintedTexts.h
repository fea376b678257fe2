#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

// A text as a painting hands it to the paint engine: Qt hands a line over in runs of one
// direction and script, so one drawn text may come in several pieces, in the order drawn.
struct PaintedText
{
    QString text;
    QColor color;
    // Where the piece stands, in the coordinates the painter started with.
    QRectF frame;
};

// What `paint` draws as text on a device of the given size that keeps nothing but the texts.
QList<PaintedText> paintedTexts(const QSize& size, const std::function<void(QPainter&)>& paint);

// The pieces joined in the order drawn.
QString joinedTexts(const QList<PaintedText>& pieces);

// Why the text is not shown safely: an embedding, override, direction pop or direction mark in
// it, or an isolate left open at a line end or closed where none is open; empty when there is none.
QString directionControlFault(const QString& text);
