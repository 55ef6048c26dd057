#!/usr/bin/python3
"""Writes the JPEG seeds of fuzz/corpus/jpeg that the test fixtures do not give: files whose
scan data is far smaller than the file (comment padding), progressive files of about a
thousand scans, a script of spectral selection alone, and scans visiting one block more
than a declared size allows. Needs cjpeg (Debian libjpeg-turbo-progs); the results are committed."""
import os
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def cjpeg(args, flat=False, w=16, h=16):
    pixels = bytes(0 if flat else (x * 37 + y * 11 + c * 90) & 0xFF
                   for y in range(h) for x in range(w) for c in range(3))
    ppm = b"P6\n%d %d\n255\n" % (w, h) + pixels
    return subprocess.run(["cjpeg", "-sample", "1x1"] + args, input=ppm, stdout=subprocess.PIPE,
                          check=True).stdout


def declare(jpeg, w, h):
    """Rewrites the frame header's size."""
    i = 2
    while jpeg[i + 1] not in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA):
        i += 2 + struct.unpack(">H", jpeg[i + 2:i + 4])[0]
    return jpeg[:i + 5] + struct.pack(">HH", h, w) + jpeg[i + 9:]


def pad(jpeg, size):
    """Comment segments after the start marker until the file is size bytes long."""
    padding = b""
    while len(jpeg) + len(padding) + 4 <= size:
        body = min(size - len(jpeg) - len(padding) - 4, 65533)
        padding += b"\xff\xfe" + struct.pack(">H", body + 2) + b"p" * body
    return jpeg[:2] + padding + jpeg[2:]


def repeat_last_scan(jpeg, count):
    """Repeats the last scan (start-of-scan marker to the marker after its data)."""
    i, scans = 2, []
    while jpeg[i + 1] != 0xD9:
        end = i + 2 + struct.unpack(">H", jpeg[i + 2:i + 4])[0]
        if jpeg[i + 1] == 0xDA:
            while not (jpeg[end] == 0xFF and jpeg[end + 1] != 0 and not 0xD0 <= jpeg[end + 1] <= 0xD7):
                end += 1
            scans.append((i, end))
        i = end
    begin, end = scans[-1]
    return jpeg[:end] + jpeg[begin:end] * (count - len(scans)) + jpeg[end:]


def write(name, data):
    with open(os.path.join(here, "corpus", "jpeg", name), "wb") as f:
        f.write(data)


os.makedirs(os.path.join(here, "corpus", "jpeg"), exist_ok=True)
# Padded to 12.6 KB: one scan as it is, and a progressive one declaring 16384 x 16384.
write("arith_padded.jpg", pad(cjpeg(["-arithmetic"]), 12600))
write("arith_progressive_padded_16384.jpg",
      pad(declare(cjpeg(["-arithmetic", "-progressive"]), 16384, 16384), 12600))
# The scan limit and one past it; the repeated scan refines a flat image, so it is short.
write("progressive_1000_scans.jpg", repeat_last_scan(cjpeg(["-progressive"], flat=True), 1000))
write("arith_progressive_1001_scans.jpg",
      repeat_last_scan(cjpeg(["-arithmetic", "-progressive"], flat=True), 1001))
# Spectral selection alone, no refinement scans.
with tempfile.NamedTemporaryFile("w", suffix=".txt") as script:
    script.write("0 1 2: 0 0 0 0;\n0: 1 9 0 0;\n0: 10 63 0 0;\n1: 1 63 0 0;\n2: 1 63 0 0;\n")
    script.flush()
    write("arith_spectral_selection.jpg", cjpeg(["-arithmetic", "-scans", script.name]))
# 4:2:0 declaring 5120 x 5120: 51 scans visit one luma row of blocks more than 32 passes.
write("arith_progressive_420_51_scans.jpg",
      repeat_last_scan(declare(cjpeg(["-arithmetic", "-progressive", "-sample", "2x2"], flat=True), 5120, 5120), 51))
