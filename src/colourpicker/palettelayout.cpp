/*
 * Works out the colour popup as plain numbers. gridFor and paletteColours give each offered
 * palette size its grid and colours, and the 48 and 256 palettes are read from resource tables.
 * layOut stacks the Default box, the palette grid, the custom colours and the Other box top to
 * bottom, recording raised separator lines between them. boxAt hit-tests the result and
 * popupPosition places the popup against the control and the screen. Box indices follow the order
 * in which layOut fills the list, and Layout's isOther and lastColourBox rely on that order.
 */
#include "palettelayout.h"

#include <QFile>

#include <cmath>

namespace prismel {

namespace {

QList<QRgb> fromTriples(std::initializer_list<std::array<int, 3>> triples)
{
    QList<QRgb> colours;
    colours.reserve(qsizetype(triples.size()));
    for (const auto &[red, green, blue] : triples)
        colours.append(qRgb(red, green, blue));
    return colours;
}

const QList<QRgb> &sixteen()
{
    static const QList<QRgb> colours = fromTriples({
        { 255, 255, 255 },
        { 0, 0, 0 },
        { 192, 192, 192 },
        { 128, 128, 128 },
        { 255, 0, 0 },
        { 128, 0, 0 },
        { 255, 255, 0 },
        { 128, 128, 0 },
        { 0, 255, 0 },
        { 0, 128, 0 },
        { 0, 255, 255 },
        { 0, 128, 128 },
        { 0, 0, 255 },
        { 0, 0, 128 },
        { 255, 0, 255 },
        { 128, 0, 128 },
    });
    return colours;
}

// A table stored with the component; the larger palettes live there.
QList<QRgb> storedTable(int colours)
{
    // A resource named by the count; when it cannot be opened the list is empty and those cells
    // keep colour 0.
    QFile file(QStringLiteral(":/PALETTES/") + QString::number(colours));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return colourTable(file.readAll(), colours);
}

// Halves go to the even neighbour.
int roundHalfEven(double value)
{
    // std::nearbyint uses the current rounding mode, by default round to nearest with ties to
    // even: 10.5 gives 10 and 11.5 gives 12.
    return int(std::nearbyint(value));
}

} // namespace

std::optional<Grid> gridFor(int colours)
{
    switch (colours) {
    case 2:
        // Fields are rows, columns, size and pitch: two colours sit in 1 row of 2 columns, each
        // cell 20 pixels wide and placed 22 apart, leaving 2-pixel gaps.
        return Grid { 1, 2, 20, 22 };
    case 8:
        return Grid { 2, 4, 20, 22 };
    case 16:
        return Grid { 4, 4, 20, 22 };
    case 20:
        return Grid { 5, 4, 20, 22 };
    case 48:
        return Grid { 6, 8, 15, 15 };
    case 256:
        return Grid { 16, 16, 12, 12 };
    default:
        return std::nullopt;
    }
}

QList<QRgb> colourTable(const QByteArray &table, qsizetype count)
{
    QList<QRgb> colours;
    // Four bytes per entry; a short table yields fewer colours rather than reading past its end.
    const qsizetype available = qMin(count, table.size() / 4);
    colours.reserve(available);
    for (qsizetype i = 0; i < available; ++i) {
        // The quint8 cast keeps bytes above 127 from turning negative; the fourth byte of each
        // entry is never read.
        const auto byte = [&](int offset) { return int(quint8(table.at(i * 4 + offset))); };
        colours.append(qRgb(byte(0), byte(1), byte(2)));
    }
    return colours;
}

QList<QRgb> paletteColours(int colours)
{
    switch (colours) {
    case 2:
        return fromTriples({ { 0, 0, 0 }, { 255, 255, 255 } });
    case 8:
        return fromTriples({ { 0, 0, 0 },
                             { 255, 0, 0 },
                             { 255, 255, 0 },
                             { 0, 255, 0 },
                             { 255, 0, 255 },
                             { 0, 0, 255 },
                             { 0, 255, 255 },
                             { 255, 255, 255 } });
    case 16:
        return sixteen();
    case 20:
        return sixteen()
            + fromTriples(
                   { { 192, 220, 192 }, { 166, 202, 240 }, { 255, 251, 240 }, { 160, 160, 164 } });
    case 48:
    case 256:
        return storedTable(colours);
    default:
        return {};
    }
}

Layout layOut(const LayoutOptions &options)
{
    Layout layout;
    const std::optional<Grid> grid = gridFor(options.colours);
    // For a size with no grid, n is 0 and the grid loops do nothing, but the Default, custom and
    // Other boxes are still laid out.
    const Grid g = grid.value_or(Grid {});
    const int n = grid ? options.colours : 0;
    layout.paletteCount = n;
    layout.defaultBox = options.defaultBox;

    // Index 0 is reserved even without a Default box, so the palette always starts at 1. With 16
    // colours and every option on: 1 + 16 + 16 + 1 = 34 boxes, with Other at 33.
    layout.boxes.resize(n + 1 + (options.customColours ? 16 : 0) + (options.otherBox ? 1 : 0));
    const QList<QRgb> palette = paletteColours(n);
    for (qsizetype i = 0; i < palette.size() && i < n; ++i)
        layout.boxes[i + 1].colour = palette.at(i);

    // Starting the grid at 24 leaves room for the Default box (rows 4 to 19) and its separator.
    const int top = options.defaultBox ? 24 : 4;
    for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
            Box &box = layout.boxes[1 + r * g.columns + c];
            const int x = c * g.pitch;
            const int y = r * g.pitch + top;
            // With 16 colours (size 20, pitch 22, top 24), the cell in row 1, column 2 has x 44
            // and y 46, so outer is {48, 46, 68, 66} and inner is {50, 48, 66, 64}.
            box.outer = { x + 4, y, x + 4 + g.size, y + g.size };
            box.inner = { x + 6, y + 2, x + 2 + g.size, y + g.size - 2 };
        }
    }
    // 16 colours give (4 - 1) * 22 + 20 + 4 = 90; 2 colours give 46, which is raised to the floor
    // of 76.
    const int width = qMax((g.columns - 1) * g.pitch + g.size + 4, 76);
    int y = g.rows * g.pitch + top;

    if (options.customColours) {
        layout.firstCustom = n + 1;
        const int y0 = y + 5;
        // Eight custom cells share the width: a width of 90 gives 86 / 8 = 10.75, rounded to 11,
        // and a width of 76 gives exactly 9.
        const int q = roundHalfEven((width - 4) / 8.0);
        for (int i = 0; i < 16; ++i) {
            const int j = i / 8;
            const int k = i % 8;
            Box &box = layout.boxes[n + 1 + i];
            box.outer = { k * q + 4, j * q + y0, k * q + 4 + q, j * q + y0 + q };
            box.inner = { k * q + 6, j * q + y0 + 2, k * q + 2 + q, j * q + y0 + q - 2 };
            box.colour = options.custom.at(i);
        }
        y = y0 + 2 * q;
        layout.separators.append(layout.boxes.at(n).outer.bottom + 3);
    }

    if (options.otherBox) {
        layout.other = int(layout.boxes.size()) - 1;
        Box &box = layout.boxes[layout.other];
        box.outer = { 4, y + 5, width, y + 20 };
        layout.otherCaption = { 8, y + 5, width - 4, y + 16 };
        const int before = layout.other - 1;
        // Without palette or custom cells the line goes under the Default
        // box, which draws its own.
        if (before >= 1)
            layout.separators.append(layout.boxes.at(before).outer.bottom + 3);
        // The grid's own gap (pitch - size) is added below the Other box; with no grid that gap is
        // 0.
        y = y + 19 + (g.pitch - g.size);
    }

    if (options.defaultBox) {
        Box &box = layout.boxes[0];
        box.outer = { 4, 4, width, 19 };
        box.inner = { 6, 5, width - 2, 17 };
        box.colour = options.defaultColour;
        layout.separators.prepend(box.outer.bottom + 3);
    }

    // Sorted top to bottom, and a position added twice is kept once.
    std::sort(layout.separators.begin(), layout.separators.end());
    layout.separators.erase(std::unique(layout.separators.begin(), layout.separators.end()),
                            layout.separators.end());
    // A 4-pixel margin on the right and at the bottom. With 16 colours and every option on: grid
    // end 112, custom cells 117 to 139, Other box ending at 160, size 94 by 164.
    layout.size = QSize(width + 4, y + 4);
    return layout;
}

int boxAt(const Layout &layout, QPoint point)
{
    // Index 0 is tested only when the Default box is laid out.
    for (int i = layout.defaultBox ? 0 : 1; i < layout.boxes.size(); ++i) {
        if (layout.boxes.at(i).outer.contains(point))
            return i;
    }
    return -1;
}

QPoint popupPosition(const QRect &control, const QSize &popupSize, const QRect &screen)
{
    // Edges one past the last pixel, as the layout counts them.
    const int controlRight = control.left() + control.width();
    const int controlBottom = control.top() + control.height();
    const int screenRight = screen.left() + screen.width();
    const int screenBottom = screen.top() + screen.height();

    int top = controlBottom;
    // For example, with the control's bottom at 500, a popup 164 high and the screen's bottom at
    // 600, 664 > 600, so the popup goes above the control, but never above the screen's top.
    if (controlBottom + popupSize.height() > screenBottom)
        top = qMax(control.top() - popupSize.height(), screen.top());

    int left = 0;
    // A narrower popup lines up with the control's right edge, or with the screen's right edge
    // when the control runs past it; a wider popup starts at the control's left and is pushed back
    // inside the screen's right edge.
    if (popupSize.width() < control.width()) {
        left = controlRight > screenRight ? screenRight - popupSize.width()
                                          : controlRight - popupSize.width();
    } else {
        left = control.left();
        if (left + popupSize.width() > screenRight)
            left = screenRight - popupSize.width();
    }
    // Applied last, so the left edge stays on screen even when the popup is wider than the screen.
    left = qMax(left, screen.left());
    return { left, top };
}

} // namespace prismel
