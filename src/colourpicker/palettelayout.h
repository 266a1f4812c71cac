#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <array>
#include <optional>

// The popup palette as plain values: the colours of each palette size, the
// boxes and their rectangles, the hit test and where the popup opens. No
// widgets, so that the geometry can be checked number by number.
namespace prismel {

// A rectangle by its edges, in popup pixels: a point is inside when
// left <= x < right and top <= y < bottom.
struct Edges
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] bool contains(QPoint point) const
    {
        return left <= point.x() && point.x() < right && top <= point.y() && point.y() < bottom;
    }
    // The pixels from (left, top) to (right, bottom), both corners included.
    [[nodiscard]] QRect corners() const { return QRect(QPoint(left, top), QPoint(right, bottom)); }
    friend bool operator==(const Edges &, const Edges &) = default;
};

struct Box
{
    QRgb colour = 0;
    Edges outer;
    Edges inner;
};

struct Grid
{
    int rows = 0;
    int columns = 0;
    int size = 0; // a cell's side
    int pitch = 0; // from one cell to the next
};

// The grid of a palette size; nothing for a size the popup does not offer.
[[nodiscard]] std::optional<Grid> gridFor(int colours);

// The palette of a size, cell 1 first; empty for a size not offered.
[[nodiscard]] QList<QRgb> paletteColours(int colours);

// The colours of a stored palette table (red, green, blue and a zero byte
// each), at most count of them.
[[nodiscard]] QList<QRgb> colourTable(const QByteArray &table, qsizetype count);

using CustomColours = std::array<QRgb, 16>;

struct LayoutOptions
{
    int colours = 16;
    bool defaultBox = true;
    bool customColours = true;
    bool otherBox = true;
    QRgb defaultColour = 0xffffffff;
    CustomColours custom {};
};

// The boxes of the popup: index 0 the Default box (laid out only with
// defaultBox), 1 to N the palette, then the 16 custom colours, then the
// Other box.
struct Layout
{
    QList<Box> boxes;
    int paletteCount = 0;
    int firstCustom = -1; // index of custom colour 0, or -1
    int other = -1; // index of the Other box, or -1
    bool defaultBox = false;
    Edges otherCaption;
    // The raised lines across the popup, top to bottom.
    QList<int> separators;
    QSize size;

    [[nodiscard]] bool isOther(int index) const { return index >= 0 && index == other; }
    // The last box with a colour: the last palette or custom cell.
    [[nodiscard]] int lastColourBox() const
    {
        return firstCustom >= 0 ? firstCustom + 15 : paletteCount;
    }
};

// Lays out the popup; a palette size not offered gives an empty grid.
[[nodiscard]] Layout layOut(const LayoutOptions &options);

// The first box whose outer rectangle holds point, or -1. A Default box
// that is not laid out is never hit.
[[nodiscard]] int boxAt(const Layout &layout, QPoint point);

// Where a popup of popupSize opens for a control at control (both in
// screen pixels) on a screen whose usable area is screen: below the control
// when it fits, else above; right-aligned with a wider control, else left-
// aligned; kept on the screen.
[[nodiscard]] QPoint popupPosition(const QRect &control, const QSize &popupSize,
                                   const QRect &screen);

} // namespace prismel
