#!/usr/bin/env python3
"""Draws Mailvane's two icons and synthesises its two sounds into resources/.

The files it writes are checked in, so the build never runs this script; run it again
after changing a picture or a sound:  python3 scripts/make_resources.py
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "resources")

# ---------------------------------------------------------------------------------------
# Icons
# ---------------------------------------------------------------------------------------

SIZE = 32

# The standard 16-colour palette, in its usual order (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, GRAY, YELLOW, BLUE, WHITE = 0, 3, 8, 11, 12, 15

# The letters of the sprites below. None is a transparent pixel; "b" is blue drawn only in
# the 16-colour image (the three dots after the word).
INK = {"K": BLACK, "o": OLIVE, "g": GRAY, "Y": YELLOW, "B": BLUE, ".": WHITE, "b": "dot"}

# The word above the slot; the dots follow it in the 16-colour image only.
WORD = [
    "BB...BB.......BB.BB.........",
    "BBB.BBB..........BB.........",
    "BB.B.BB..BBB..BB.BB.........",
    "BB...BB....BB.BB.BB.........",
    "BB...BB..BBBB.BB.BB.........",
    "BB...BB.BB.BB.BB.BB.bb.bb.bb",
    "BB...BB..BBBB.BB.BB.bb.bb.bb",
]

# The brass mail slot: a plate with a dark opening, shaded at the bottom and on the right.
PLATE = [
    "KKKKKKKKKKKKKKKKKKKKKKKKKKKK",
    "KYYYYYYYYYYYYYYYYYYYYYYYYYoK",
    "KYYYYYYYYYYYYYYYYYYYYYYYYYoK",
    "KYYYKKKKKKKKKKKKKKKKKKKKYYoK",
    "KYYYKKKKKKKKKKKKKKKKKKKKYYoK",
    "KYYYKKKKKKKKKKKKKKKKKKKKYYoK",
    "KYYYYYYYYYYYYYYYYYYYYYYYYYoK",
    "KYYYYYYYYYYYYYYYYYYYYYYYYYoK",
    "KYYYYYYYYYYYYYYYYYYYYYYYYYoK",
    "KYYYYYYYYYYYYYYYYYYYYYYYYYoK",
    "KooooooooooooooooooooooooooK",
    "KKKKKKKKKKKKKKKKKKKKKKKKKKKK",
]

# The letter, flap up; it has no bottom edge because that part is still inside the opening.
LETTER = [
    "KKKKKKKKKKKKKK",
    "Kg..........gK",
    "K.g........g.K",
    "K..g......g..K",
    "K...g....g...K",
    "K....g..g....K",
    "K.....gg.....K",
    "K............K",
    "K............K",
    "K............K",
    "K............K",
    "K............K",
    "K............K",
    "K............K",
]

WORD_AT, PLATE_AT, LETTER_AT = (2, 1), (2, 18), (9, 9)  # (column, row) of the top left corner
# The letter overlaps the plate down to the opening's second row, so it seems to slide out of it.


def canvas(ground):
    return [[ground] * SIZE for _ in range(SIZE)]


def stamp(picture, sprite, at):
    column, row = at
    assert len({len(line) for line in sprite}) == 1, "a sprite's rows must be equally long"
    for y, line in enumerate(sprite):
        for x, letter in enumerate(line):
            picture[row + y][column + x] = INK[letter]


def pictures(with_letter):
    """The picture of each image of a group: colour indexes, None where transparent."""
    full = canvas(WHITE if with_letter else None)
    if with_letter:
        stamp(full, WORD, WORD_AT)
    stamp(full, PLATE, PLATE_AT)
    if with_letter:
        stamp(full, LETTER, LETTER_AT)
    sixteen = [[BLUE if p == "dot" else p for p in row] for row in full]
    eight = [[WHITE if p == "dot" else p for p in row] for row in full]
    return eight, sixteen


def monochrome(picture):
    """Light colours become white, everything else black; transparency stays."""
    light = {WHITE, YELLOW}
    return [[None if p is None else (1 if p in light else 0) for p in row] for row in picture]


def bitmap_rows(picture, bits):
    """The XOR image, bottom row first, each row padded to 32 bits; transparent is index 0."""
    rows = []
    for row in reversed(picture):
        value = 0
        for p in row:
            value = (value << bits) | (0 if p is None else p)
        rows.append(value.to_bytes(SIZE * bits // 8, "big").ljust((SIZE * bits + 31) // 32 * 4, b"\0"))
    return b"".join(rows)


def mask_rows(picture):
    """The AND mask, bottom row first: 1 where the screen shows through."""
    rows = []
    for row in reversed(picture):
        value = 0
        for p in row:
            value = (value << 1) | (1 if p is None else 0)
        rows.append(value.to_bytes(4, "big"))
    return b"".join(rows)


def icon_image(picture, bits):
    palette = PALETTE if bits == 4 else [PALETTE[BLACK], PALETTE[WHITE]]
    xor, mask = bitmap_rows(picture, bits), mask_rows(picture)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, bits, 0, len(xor) + len(mask), 0, 0, 0, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + xor + mask


def icon_file(with_letter):
    """Three 32 x 32 images: 4 bpp declaring 8 colours, 1 bpp, 4 bpp with 16 colours."""
    eight, sixteen = pictures(with_letter)
    images = [(8, 4, icon_image(eight, 4)), (2, 1, icon_image(monochrome(eight), 1)),
              (16, 4, icon_image(sixteen, 4))]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    data = b""
    for colours, bits, image in images:
        directory += struct.pack("<BBBBHHII", SIZE, SIZE, colours, 0, 1, bits, len(image), offset + len(data))
        data += image
    return directory + data


# ---------------------------------------------------------------------------------------
# Sounds
# ---------------------------------------------------------------------------------------

RATE = 11000  # not 11025: the program's sounds have always been recorded at this rate


def bell(frequency, start, decay, loudness, seconds):
    """A struck bell: a few inharmonic partials dying away, with a 3 ms attack."""
    partials = [(1.0, 1.0), (2.76, 0.35), (5.40, 0.12)]
    samples = [0.0] * int(seconds * RATE)
    for n in range(int(start * RATE), len(samples)):
        t = n / RATE - start
        envelope = loudness * math.exp(-t / decay) * min(1.0, t / 0.003)
        for ratio, weight in partials:
            if frequency * ratio < RATE / 2 - 500:  # nothing above what the rate can carry
                samples[n] += envelope * weight * math.sin(2 * math.pi * frequency * ratio * t)
    return samples


def eight_bit(sample_count, *voices):
    """Mixes the voices, fades out the last 20 ms and makes unsigned 8-bit samples."""
    mixed = [sum(v[n] for v in voices) for n in range(sample_count)]
    peak = max(abs(s) for s in mixed)
    fade = int(0.020 * RATE)
    out = bytearray()
    for n, s in enumerate(mixed):
        s = s / peak * 0.85 * min(1.0, (sample_count - n) / fade)
        out.append(max(0, min(255, 128 + round(127 * s))))
    return bytes(out)


def wave_file(samples):
    """A RIFF WAVE file: PCM mono 8-bit, with the pad byte that an odd data length needs."""
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE, 1, 8)
    data = samples + (b"\0" if len(samples) % 2 else b"")
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def got_mail():
    """Two bell strokes, high then lower, the second ringing out: 9901 samples."""
    seconds = 9901 / RATE
    return eight_bit(9901, bell(1318.5, 0.0, 0.16, 1.0, seconds), bell(1046.5, 0.22, 0.25, 1.0, seconds))


def goodbye():
    """A softer falling pair, over in half a second: 5405 samples."""
    seconds = 5405 / RATE
    return eight_bit(5405, bell(784.0, 0.0, 0.10, 0.8, seconds), bell(523.3, 0.15, 0.13, 1.0, seconds))


def main():
    outputs = {
        "zurade.ico": icon_file(with_letter=True),
        "zuradenomail.ico": icon_file(with_letter=False),
        "gotmail.wav": wave_file(got_mail()),
        "goodbye.wav": wave_file(goodbye()),
    }
    for name, content in outputs.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(content)
        print(f"{name}: {len(content)} bytes")


if __name__ == "__main__":
    main()
