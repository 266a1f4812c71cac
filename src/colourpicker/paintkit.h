#pragma once

#include <QColor>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <qdrawutil.h>

// Drawing by corner pixels, both corners included, as the face and the
// palette are measured.
namespace prismel::paint {

inline void fill(QPainter &painter, const QRect &corners, const QColor &colour)
{
    painter.fillRect(corners, colour);
}

inline void outline(QPainter &painter, const QRect &corners, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(corners.x(), corners.y(), corners.width() - 1, corners.height() - 1);
    painter.restore();
}

inline void line(QPainter &painter, QPoint from, QPoint to, const QColor &colour)
{
    painter.save();
    painter.setPen(QPen(colour, 0));
    painter.drawLine(from, to);
    painter.restore();
}

// The system's three-dimensional edges: two pixels wide.
inline void raisedEdge(QPainter &painter, const QRect &corners, const QPalette &palette)
{
    qDrawWinButton(&painter, corners, palette, false, nullptr);
}

inline void sunkenEdge(QPainter &painter, const QRect &corners, const QPalette &palette)
{
    qDrawWinPanel(&painter, corners, palette, true, nullptr);
}

// One pixel: highlight above and left, shadow below and right.
inline void thinRaisedEdge(QPainter &painter, const QRect &corners, const QPalette &palette)
{
    const QColor light = palette.color(QPalette::Light);
    const QColor dark = palette.color(QPalette::Dark);
    line(painter, corners.topLeft(), corners.topRight(), light);
    line(painter, corners.topLeft(), corners.bottomLeft(), light);
    line(painter, corners.bottomLeft(), corners.bottomRight(), dark);
    line(painter, corners.topRight(), corners.bottomRight(), dark);
}

} // namespace prismel::paint
