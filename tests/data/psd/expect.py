"""Writes <fixture>.expect for each PSD fixture as read by psd-tools, a reader we did not
write. Run with Debian's interpreter: /usr/bin/python3 expect.py FILE.psd...

One line per layer record, in file order (bottom layer first):
  layer INDEX KIND LEFT TOP RIGHT BOTTOM OPACITY VISIBLE BLEND NAME PIXELS
KIND is pixel, folder, end or adjust; BLEND the four-letter key; NAME the UTF-16
big-endian bytes of the name in hex ("-" when empty); PIXELS the layer's RGBA bytes, row by
row, in hex ("-" for layers without a pixel block or not of kind pixel). Files of 16 bits per
channel get a line "depth 16" and PIXELS as big-endian 16-bit RGBA values (gray repeated
as red, green and blue); CMYK files get psd-tools' RGB reading with the layer's
transparency channel as alpha (its CMYK images carry none).
Pascal names carry no encoding; psd-tools reads them as Mac Roman, so their bytes are
recovered and read as UTF-8 when valid (what writers put there today), else as Latin-1.
"""
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag


def name_of(record):
    luni = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME) if record.tagged_blocks else None
    if luni is not None:
        text = luni.rstrip('\0')
    else:
        raw = record.name.encode('macroman')
        try:
            text = raw.decode('utf-8')
        except UnicodeDecodeError:
            text = raw.decode('latin-1')
    data = text.encode('utf-16-be', 'surrogatepass')
    return data.hex() if data else '-'


def pixels_of(psd, layer):
    if psd.depth == 16:
        data = layer.numpy()
        out = bytearray()
        for row in data:
            for px in row:
                v = [int(round(float(c) * 65535)) for c in px]
                if len(v) <= 2:
                    v = [v[0], v[0], v[0]] + v[1:]
                if len(v) == 3:
                    v.append(65535)
                for c in v:
                    out += c.to_bytes(2, 'big')
        return bytes(out)
    if int(psd.color_mode) == 4:
        rgb = layer.topil().convert('RGB')
        alpha = layer.topil(channel=-1)
        a = list(alpha.getdata()) if alpha is not None else [255] * (rgb.width * rgb.height)
        return bytes(b for px, t in zip(rgb.getdata(), a) for b in px + (t,))
    image = layer.topil().convert('RGBA')
    return bytes(b for px in image.getdata() for b in px)


def main():
    for path in sys.argv[1:]:
        psd = PSDImage.open(path)
        objects = {}
        for layer in psd.descendants():
            objects[id(layer._record)] = layer
        info = psd._record.layer_and_mask_information.layer_info
        lines = ['doc %d %d %d' % (psd.width, psd.height, len(info.layer_records))]
        if psd.depth != 8:
            lines.append('depth %d' % psd.depth)
        for index, record in enumerate(info.layer_records):
            layer = objects.get(id(record))
            pixels = '-'
            if layer is None:
                divider = record.tagged_blocks.get_data(Tag.SECTION_DIVIDER_SETTING)
                assert divider is not None and int(divider.kind) == 3, path
                kind = 'end'
            elif layer.kind == 'group':
                kind = 'folder'
            elif layer.kind == 'pixel':
                kind = 'pixel'
                if record.right > record.left and record.bottom > record.top:
                    data = pixels_of(psd, layer)
                    per_pixel = 8 if psd.depth == 16 else 4
                    assert len(data) == (record.right - record.left) * (record.bottom - record.top) * per_pixel
                    pixels = data.hex()
            elif layer.kind in ('brightnesscontrast', 'levels', 'curves', 'huesaturation',
                                'solidcolorfill', 'gradientfill', 'patternfill', 'invert',
                                'posterize', 'threshold', 'exposure', 'vibrance'):
                kind = 'adjust'
            else:
                raise SystemExit('%s: layer kind %s not expected' % (path, layer.kind))
            lines.append('layer %d %s %d %d %d %d %d %d %s %s %s' % (
                index, kind, record.left, record.top, record.right, record.bottom,
                record.opacity, 1 if record.flags.visible else 0,
                record.blend_mode.value.decode('ascii'), name_of(record), pixels))
        with open(path[:-4] + '.expect', 'w') as f:
            f.write('\n'.join(lines) + '\n')


main()
