#!/bin/bash
# Makes the image fixtures with programs of other makers (ImageMagick 6, netpbm,
# libjpeg-turbo's cjpeg/djpeg) and stores each file's pixels as those programs decode
# them: <name>.rgba (raw 8-bit red, green, blue, alpha rows, top row first) for BMP and
# PNG, <name>.ppm (djpeg's output) for JPEG. Run from anywhere; writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert   # /usr/local/bin/convert is not ImageMagick
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Sources: 13 x 7 (odd width, so every bit depth needs row padding).
$IM -size 13x7 xc: -channel R -fx 'i/(w-1)' -channel G -fx 'j/(h-1)' \
    -channel B -fx '((i*3+j*5)%11)/10' +channel -depth 8 "$tmp/rgb.png"
$IM "$tmp/rgb.png" -alpha set -channel A -fx '((i+2*j)%7)/6' +channel "$tmp/rgba.png"
$IM "$tmp/rgb.png" -colorspace gray -depth 8 "$tmp/gray.png"
$IM "$tmp/rgb.png" -dither None -colors 2 "$tmp/c2.png"
$IM "$tmp/rgb.png" -dither None -colors 16 "$tmp/c16.png"
$IM "$tmp/rgb.png" -dither None -colors 200 "$tmp/c200.png"

expect() { $IM "$1" -depth 8 "rgba:${1%.*}.rgba"; }

# BMP: netpbm for 1, 4, 8 and 24 bits; ImageMagick for 32 bits with alpha and for a
# palette behind a 124-byte header.
pngtopam "$tmp/c2.png"   | ppmtobmp -bpp 1  > bmp1.bmp 2>/dev/null
pngtopam "$tmp/c16.png"  | ppmtobmp -bpp 4  > bmp4.bmp 2>/dev/null
pngtopam "$tmp/c200.png" | ppmtobmp -bpp 8  > bmp8.bmp 2>/dev/null
pngtopam "$tmp/rgb.png"  | ppmtobmp -bpp 24 > bmp24.bmp 2>/dev/null
$IM "$tmp/rgba.png" -define bmp3:alpha=true BMP3:bmp32.bmp
$IM bmp4.bmp -type Palette -compress None BMP:bmp4_v5header.bmp
# ImageMagick marks its 16-bit BMPs as bit-field coded (compression 3) but writes no
# masks: the rows are plain 5-5-5 values. Clearing the compression field gives the
# uncompressed file, which ImageMagick then decodes itself.
$IM "$tmp/rgb.png" -type TrueColor -define bmp:subtype=RGB555 BMP3:bmp16.bmp
printf '\x00' | dd of=bmp16.bmp bs=1 seek=30 conv=notrunc status=none
for f in bmp1 bmp4 bmp8 bmp16 bmp24 bmp32 bmp4_v5header; do expect $f.bmp; done

# PNG: every colour type and bit depth, with and without a transparency chunk, plain
# and interlaced. ImageMagick where it writes the asked layout; netpbm for palettes,
# gray below 8 bits and transparency chunks.
png() {  # name source color-type bit-depth [extra options]
    local name=$1 src=$2 ct=$3 bd=$4
    shift 4
    $IM "$src" "$@" -define png:color-type=$ct -define png:bit-depth=$bd \
        -define png:exclude-chunks=date,time "PNG:$name.png"
}
pixel() { $IM "$1" -crop 1x1+$2+$3 -depth ${4:-8} txt:- | grep -o '#[0-9A-F]\{6,\}' | head -1; }
png gray8        "$tmp/gray.png"  0 8
png gray8_il     "$tmp/gray.png"  0 8 -interlace PNG
png gray16       "$tmp/gray.png"  0 16 -depth 16 -fx 'u*0.93+(i*j%3)*0.0137'
png rgb8         "$tmp/rgb.png"   2 8
png rgb8_il      "$tmp/rgb.png"   2 8 -interlace PNG
png rgb16        "$tmp/rgb.png"   2 16 -depth 16 -fx 'u*0.93+(i*j%5)*0.0137'
png graya8       "$tmp/rgba.png"  4 8 -colorspace gray
png graya16      "$tmp/rgba.png"  4 16 -colorspace gray -depth 16
png rgba8        "$tmp/rgba.png"  6 8
png rgba8_il     "$tmp/rgba.png"  6 8 -interlace PNG
png rgba16       "$tmp/rgba.png"  6 16 -depth 16 -fx 'u*0.93+(i*j%7)*0.0137'
png rgba16_il    "$tmp/rgba.png"  6 16 -depth 16 -interlace PNG
pngtopam "$tmp/gray.png" | pamdepth 1  | pamtopng > gray1.png
pngtopam "$tmp/gray.png" | pamdepth 3  | pamtopng > gray2.png
pngtopam "$tmp/gray.png" | pamdepth 15 | pamtopng > gray4.png
pngtopam "$tmp/gray.png" | pamdepth 3  | pnmtopng -interlace > gray2_il.png
pngtopam "$tmp/c2.png"   | pnmtopng > pal1.png
$IM "$tmp/rgb.png" -dither None -colors 4 "$tmp/c4.png"
pngtopam "$tmp/c4.png"   | pnmtopng > pal2.png
pngtopam "$tmp/c16.png"  | pnmtopng > pal4.png
pngtopam "$tmp/c16.png"  | pnmtopng -interlace > pal4_il.png
pngtopam "$tmp/c200.png" | pnmtopng > pal8.png
# Transparency chunks: a keyed colour (gray, RGB) or palette entries with alpha.
pngtopam gray8.png  | pamtopng -transparent="$(pixel gray8.png 4 3)" > gray8_trns.png
pngtopam gray16.png | pamtopng -transparent="$(pixel gray16.png 4 3 16)" > gray16_trns.png
pngtopam gray2.png  | pnmtopng -transparent="$(pixel gray2.png 0 0)" > gray2_trns.png
pngtopam rgb8.png   | pamtopng -transparent="$(pixel rgb8.png 5 2)" > rgb8_trns.png
pngtopam rgb16.png  | pamtopng -transparent="$(pixel rgb16.png 5 2 16)" > rgb16_trns.png
pngtopam "$tmp/c16.png" | pnmtopng -transparent="$(pixel "$tmp/c16.png" 6 1)" > pal4_trns.png
pngtopam "$tmp/c16.png" | pnmtopng -alpha=<($IM "$tmp/rgba.png" -alpha extract -depth 8 pgm:- | pamdepth 3) > pal4_alpha.png
# Every 16-bit value once (gray at (x, y) is y * 256 + x); the test computes the
# expectation itself.
$IM -size 256x256 xc: -fx '(j*256+i)/65535' -depth 16 -define png:bit-depth=16 \
    -define png:color-type=0 -define png:exclude-chunks=date,time PNG:ramp16.png
# 16-bit files are reduced to 8 bits by rounding v * 255 / 65535 to the nearest, as
# netpbm's pamdepth does (ImageMagick truncates some), so their expectation is netpbm's.
# netpbm ignores the colour key of 16-bit RGB files, so keyed files take ImageMagick's
# alpha (0 or 255 only).
for f in *.png; do
    case $f in
    ramp16.png) ;;
    *16_trns*) pngtopam "$f" | pamdepth 255 > "$tmp/8.pam"
          $IM "$tmp/8.pam" -alpha off \( "$f" -alpha extract \) -compose CopyOpacity \
              -composite -depth 8 "rgba:${f%.png}.rgba" ;;
    *16*) pngtopam -alphapam "$f" | pamdepth 255 > "$tmp/8.pam"
          $IM "$tmp/8.pam" -depth 8 "rgba:${f%.png}.rgba" ;;
    *) expect "$f" ;;
    esac
done

# JPEG: baseline and progressive, with chroma subsampled and not, sizes that leave
# partial blocks; the expectation is djpeg's output with its default (and our reader's)
# settings: slow integer transform, fancy upsampling.
$IM -size 37x19 xc: -channel R -fx '(i*7%37)/36' -channel G -fx '(j*j%19)/18' \
    -channel B -fx '(i+j)/54' +channel -depth 8 ppm:"$tmp/photo.ppm"
cjpeg -quality 85 "$tmp/photo.ppm" > jpeg_baseline.jpg
cjpeg -quality 85 -progressive "$tmp/photo.ppm" > jpeg_progressive.jpg
cjpeg -quality 90 -sample 1x1 "$tmp/photo.ppm" > jpeg_444.jpg
cjpeg -quality 75 -sample 2x1 -progressive "$tmp/photo.ppm" > jpeg_422_progressive.jpg
cjpeg -quality 85 -restart 1 "$tmp/photo.ppm" > jpeg_restart.jpg
cjpeg -grayscale "$tmp/photo.ppm" > jpeg_gray.jpg
$IM "$tmp/photo.ppm" -colorspace CMYK jpeg_cmyk.jpg
for f in jpeg_baseline jpeg_progressive jpeg_444 jpeg_422_progressive jpeg_restart; do
    djpeg -ppm $f.jpg > $f.ppm
done
