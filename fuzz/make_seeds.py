#!/usr/bin/env python3
"""Writes the small seed files of fuzz/corpus that the test fixtures do not already give:
PSD files with every channel compression (ZIP with prediction above all), grayscale and
RGB, groups and Unicode names; clipboard key-frame and sprite blocks. Run from anywhere;
the results are committed."""
import os
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def raw(samples, w, h):
    return struct.pack(">H", 0) + bytes(samples)


def rle(samples, w, h):
    rows = []
    for y in range(h):
        row = samples[y * w:(y + 1) * w]
        out = b""
        i = 0
        while i < w:
            n = min(128, w - i)
            out += bytes([n - 1]) + bytes(row[i:i + n])
            i += n
        rows.append(out)
    return struct.pack(">H", 1) + b"".join(struct.pack(">H", len(r)) for r in rows) + b"".join(rows)


def zip_plain(samples, w, h):
    return struct.pack(">H", 2) + zlib.compress(bytes(samples))


def zip_predicted(samples, w, h):
    out = bytearray()
    for y in range(h):
        row = samples[y * w:(y + 1) * w]
        prev = 0
        for v in row:
            out.append((v - prev) & 0xFF)
            prev = v
    return struct.pack(">H", 3) + zlib.compress(bytes(out))


def block(key, data):
    if len(data) % 2:
        data += b"\0"
    return b"8BIM" + key + struct.pack(">I", len(data)) + data


def layer(top, left, w, h, channels, name=b"layer", blend=b"norm", blocks=b""):
    rec = struct.pack(">iiiiH", top, left, top + h, left + w, len(channels))
    for cid, data in channels:
        rec += struct.pack(">hI", cid, len(data))
    rec += b"8BIM" + blend + bytes([200, 0, 0, 0])
    pname = bytes([len(name)]) + name
    pname += b"\0" * ((4 - len(pname) % 4) % 4)
    extra = struct.pack(">II", 0, 0) + pname + blocks
    rec += struct.pack(">I", len(extra)) + extra
    return rec, b"".join(d for _, d in channels)


def psd(w, h, mode, layers):
    nch = 1 if mode == 1 else 3
    head = b"8BPS" + struct.pack(">H", 1) + b"\0" * 6 + struct.pack(">HIIHH", nch, h, w, 8, mode)
    head += struct.pack(">I", 0) + struct.pack(">I", 0)
    info = struct.pack(">h", len(layers)) + b"".join(r for r, _ in layers) + b"".join(d for _, d in layers)
    if len(info) % 2:
        info += b"\0"
    lm = struct.pack(">I", len(info)) + info + struct.pack(">I", 0)
    merged = struct.pack(">H", 0) + b"\0" * (w * h * nch)
    return head + struct.pack(">I", len(lm)) + lm + merged


def samples(w, h, seed):
    return [(x * 7 + y * 13 + seed * 31) & 0xFF for y in range(h) for x in range(w)]


def write(name, data):
    with open(os.path.join(here, "corpus", name), "wb") as f:
        f.write(data)


for comp_name, comp in [("raw", raw), ("rle", rle), ("zip", zip_plain), ("zippred", zip_predicted)]:
    w, h = 9, 5
    rgb = [(cid, comp(samples(w, h, cid + 2), w, h)) for cid in (-1, 0, 1, 2)]
    write("psd/rgb_%s.psd" % comp_name, psd(12, 8, 3, [layer(1, 2, w, h, rgb)]))
    gray = [(cid, comp(samples(w, h, cid + 5), w, h)) for cid in (-1, 0)]
    write("psd/gray_%s.psd" % comp_name, psd(12, 8, 1, [layer(0, 0, w, h, gray)]))

# Groups, a Unicode name, an adjustment layer and a blend mode other than normal.
w, h = 4, 3
pix = [(cid, zip_predicted(samples(w, h, cid), w, h)) for cid in (-1, 0, 1, 2)]
name = "\u30ec\u30a4\u30e4".encode("utf-16-be")
luni = block(b"luni", struct.pack(">I", 3) + name)
layers = [
    layer(0, 0, 0, 0, [(-1, raw([], 0, 0))], b"</Layer group>", blocks=block(b"lsct", struct.pack(">I", 3))),
    layer(1, 1, w, h, pix, b"named", b"mul ", luni),
    layer(0, 0, 0, 0, [], b"levels", blocks=block(b"levl", b"\0" * 4)),
    layer(0, 0, 0, 0, [(-1, raw([], 0, 0))], b"group", b"pass", block(b"lsct", struct.pack(">I", 1))),
]
write("psd/groups_zippred.psd", psd(8, 6, 3, layers))

# ---- clipboard blocks ----
# A key frame: left, top, right, bottom, blend rate (signed 32-bit), visible (one byte),
# three bytes of padding, the angle (a double), pivot x and y, eight bytes of zeros; 48
# bytes, little-endian. A sprite block: module token, animation id, sprite id (12 bytes).
os.makedirs(os.path.join(here, "corpus", "clipboard"), exist_ok=True)


def key_block(left, top, right, bottom, rate, visible, rot, pivot_x, pivot_y):
    return struct.pack("<5iB3xd2i8x", left, top, right, bottom, rate, visible, rot, pivot_x, pivot_y)


limit = 1 << 29
keys = {
    "key_default": key_block(0, 0, 100, 100, 255, 1, 0.0, 0, 0),
    "key_hidden_turned": key_block(-30, -20, 10, 40, 0, 0, -1.5707963, -3, 4),
    "key_mirrored_half": key_block(50, 60, 10, 20, 128, 1, 3.14159, 7, -8),
    "key_at_the_limits": key_block(-limit, -limit, limit, limit, 255, 1, 1e6, limit, -limit),
    "key_rate_past_255": key_block(1, 2, 3, 4, 300, 1, 0.5, 0, 0),
}
for seed_name, data in keys.items():
    assert len(data) == 48
    write("clipboard/%s.bin" % seed_name, data)
sprites = {
    "sprite_plain": struct.pack("<3I", 0x5EED1234, 1, 2),
    "sprite_zero": struct.pack("<3I", 0, 0, 0),
    "sprite_high_ids": struct.pack("<3I", 0xFFFFFFFF, 0x80000000, 0xFFFFFFFF),
}
for seed_name, data in sprites.items():
    assert len(data) == 12
    write("clipboard/%s.bin" % seed_name, data)
