#!/usr/bin/env python3
"""Writes the colour picker's two palette tables (src/colourpicker/palettes).

Each table is four bytes per colour: red, green, blue, zero. The 256-colour
table holds one unused black entry at its end. Run from the repository root
after changing a ramp; the tables are committed, not built.
"""
import pathlib

OUT = pathlib.Path("src/colourpicker/palettes")

PALETTE_48 = [
    (255, 255, 255), (255, 192, 192), (255, 224, 192), (255, 255, 192),
    (192, 255, 192), (192, 255, 255), (192, 192, 255), (255, 192, 255),
    (224, 224, 224), (255, 128, 128), (255, 192, 128), (255, 255, 128),
    (128, 255, 128), (128, 255, 255), (128, 128, 255), (255, 128, 255),
    (192, 192, 192), (255, 0, 0), (255, 128, 0), (255, 255, 0),
    (0, 255, 0), (0, 255, 255), (0, 0, 255), (255, 0, 255),
    (128, 128, 128), (192, 0, 0), (192, 64, 0), (192, 192, 0),
    (0, 192, 0), (0, 192, 192), (0, 0, 192), (192, 0, 192),
    (64, 64, 64), (128, 0, 0), (128, 64, 0), (128, 128, 0),
    (0, 128, 0), (0, 128, 128), (0, 0, 128), (128, 0, 128),
    (0, 0, 0), (64, 0, 0), (64, 32, 0), (64, 64, 0),
    (0, 64, 0), (0, 64, 64), (0, 0, 64), (64, 0, 64),
]

# Hue ramps round the colour wheel, each as channel fractions of the full hue
# and the level its pale tint starts from in the channels the hue lacks.
HUES = [
    ((1, 0, 1), 240),      # magenta
    ((0.5, 0, 1), 240),    # violet
    ((0, 0, 1), 240),      # blue
    ((0, 0.5, 1), 240),    # azure
    ((0, 1, 1), 240),      # cyan
    ((0, 1, 0.5), 240),    # spring green
    ((0, 1, 0), 240),      # green
    ((0.5, 1, 0), 240),    # chartreuse
    ((1, 1, 0), 240),      # yellow
    ((1, 0.75, 0), 240),   # amber
    ((1, 0.5, 0), 240),    # orange
    ((1, 0.25, 0), 240),   # vermilion
    ((1, 0, 0), 224),      # red
    ((1, 0, 0.5), 224),    # rose
]
FULL = 231
DARKER = [207, 183, 159, 135, 111, 87, 64]


def ramp(fractions, tint):
    full = [round(FULL * f) for f in fractions]
    pale = [round(255 - (255 - tint) * (1 - f)) for f in fractions]
    row = []
    for column in range(9):  # pale tint to the full hue
        row.append(tuple(round(p + (v - p) * column / 8) for p, v in zip(pale, full)))
    for level in DARKER:
        row.append(tuple(round(f * level) for f in fractions))
    return row


def palette_256():
    colours = []
    for fractions, tint in HUES:
        colours += ramp(fractions, tint)
    colours += [(g, g, g) for g in [255] + list(range(240, 127, -8))]
    colours += [(g, g, g) for g in [128] + list(range(112, -1, -8))]
    assert len(colours) == 256
    return colours + [(0, 0, 0)]


def write(name, colours):
    data = bytearray()
    for red, green, blue in colours:
        data += bytes((red, green, blue, 0))
    (OUT / name).write_bytes(bytes(data))


if __name__ == "__main__":
    assert len(PALETTE_48) == 48
    write("48.pal", PALETTE_48)
    write("256.pal", palette_256())
