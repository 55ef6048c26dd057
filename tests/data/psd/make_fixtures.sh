#!/bin/sh
# Regenerates the layered PSD fixtures of this folder and their expectations.
#  - im_*.psd: written by ImageMagick 6 (/usr/bin/convert) from small PNG layers made here
#    with Pillow. This ImageMagick writes Pascal names only, no hidden flag, and one layer
#    opacity for all layers (psd:layer.opacity, in 16-bit quantum units).
#  - ag_*.psd: written by the npm package ag-psd (Unicode names, a group, a hidden layer,
#    opacities, negative offsets, an empty and an adjustment layer; RLE and ZIP).
#    It is installed outside the repository:  npm install --prefix /tmp/psdgen ag-psd@34.2.3
#  - im_cmyk.psd: ImageMagick's CMYK output (-colorspace CMYK -depth 8; its 16-bit layered
#    output is malformed, psd-tools refuses it), with a multiply layer.
#  - w16_*.psd: 16 bits per channel, written by the tests' own writer (gen16.cpp, built
#    here with g++ against tests/psd/psd_writer.h).
#  - *.expect: each fixture as read by psd-tools (Debian python3-psd-tools), see expect.py.
# ZIP-with-prediction data is written by none of these; the tests build such files.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
gen=${PSDGEN:-/tmp/psdgen}
if [ ! -d "$gen/node_modules/ag-psd" ]; then
    mkdir -p "$gen"
    npm install --prefix "$gen" --no-save ag-psd@34.2.3
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import random, sys
from PIL import Image
out = sys.argv[1]
random.seed(7)
def make(name, mode, w, h):
    im = Image.new(mode, (w, h))
    if mode == 'RGBA':
        im.putdata([(random.randrange(256), random.randrange(256), random.randrange(256),
                     random.choice([255, 255, 0, 128, 77])) for _ in range(w * h)])
    elif mode == 'RGB':
        im.putdata([(random.randrange(256), random.randrange(256), random.randrange(256))
                    for _ in range(w * h)])
    else:
        im.putdata([(random.randrange(256), random.choice([255, 0, 99])) for _ in range(w * h)])
    im.save('%s/%s.png' % (out, name))
make('base', 'RGB', 7, 5)
make('a', 'RGBA', 3, 2)
make('b', 'RGBA', 4, 3)
make('c', 'RGB', 2, 3)
make('gbase', 'LA', 5, 3)
make('g1', 'LA', 2, 2)
make('g2', 'LA', 3, 1)
random.seed(11)
make('cbase', 'RGB', 6, 4)
make('c1', 'RGBA', 3, 2)
make('c2', 'RGB', 2, 3)
PY

cd "$work"
C=/usr/bin/convert
$C base.png \( a.png -set label 'Layer A' -set page +1+1 \) \
    \( b.png -set label 'B:c/d' -set page +4+3 \) \
    \( c.png -set label 'Ünï' -set page -1-2 \) -compress RLE "$here/im_rle.psd"
$C base.png \( b.png -set label 'raw b' -set page +2+1 \) \
    \( a.png -set label 'raw a' -set page -2+3 \) \
    -define psd:layer.opacity=32896 -compress None "$here/im_raw_half.psd"
$C gbase.png \( g1.png -set label 'g one' -set page +1+0 \) \
    \( g2.png -set label 'g two' -set page +2+2 \) -compress RLE "$here/im_gray.psd"

$C cbase.png \( c1.png -set label 'cyan one' -set page +1+1 \) \
    \( c2.png -set label 'mul two' -set compose Multiply -set page +3+0 \) \
    -colorspace CMYK -depth 8 -compress RLE "$here/im_cmyk.psd"

g++ -std=c++20 -I"$here/../../psd" "$here/gen16.cpp" -lz -o "$work/gen16"
"$work/gen16" "$here"

node "$here/gen_agpsd.js" "$gen/node_modules" "$here"

cd "$here"
/usr/bin/python3 expect.py im_rle.psd im_raw_half.psd im_gray.psd im_cmyk.psd ag_rle.psd \
    ag_zip.psd w16_rgb.psd w16_gray.psd
