#!/usr/bin/env bash
# Draws the pictures of the shipped skin with ImageMagick: logo.jpg (120x120, the about
# box and start window) and setup.jpg (193x281, the installer's side picture). The JPEG
# files are kept in the repository; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
font_book=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# A photo print (sky, sun, hills) with a white border, w x h, tilted by angle degrees.
photo() {
    local w=$1 h=$2 angle=$3 out=$4
    convert -size "${w}x${h}" gradient:'#8fd0ff'-'#e8f6ff' \
        -fill '#ffd23f' -draw "circle $((w * 3 / 4)),$((h / 3)) $((w * 3 / 4 + h / 8)),$((h / 3))" \
        -fill '#4f9d3a' -draw "ellipse $((w / 4)),$h $((w * 2 / 3)),$((h / 2)) 180,360" \
        -fill '#2f7d32' -draw "ellipse $((w * 4 / 5)),$h $((w / 2)),$((h * 2 / 5)) 180,360" \
        -bordercolor white -border 4 -bordercolor '#c8c8c8' -border 1 \
        -background none -rotate "$angle" "$out"
}

# A camera of width w: body, viewfinder bump, flash, and a lens in rings.
camera() {
    local w=$1 out=$2
    local h=$((w * 5 / 8)) cx=$((w / 2)) cy=$((w * 5 / 16 + w / 8))
    local r=$((w / 4))
    convert -size "${w}x$((h + w / 8))" xc:none \
        -fill '#2b3038' -draw "roundrectangle $((w * 3 / 10)),0 $((w * 7 / 10)),$((w / 4)) 5,5" \
        -fill '#353b45' -draw "roundrectangle 0,$((w / 8)) $((w - 1)),$((h + w / 8 - 1)) 10,10" \
        -fill '#4a515c' -draw "rectangle 0,$((w / 8 + h / 3)) $((w - 1)),$((w / 8 + h / 3 + 3))" \
        -fill '#f4f4f4' -draw "roundrectangle $((w * 3 / 4)),$((w / 8 + 6)) $((w * 9 / 10)),$((w / 8 + 13)) 2,2" \
        -fill '#e03c31' -draw "circle $((w / 8)),$((w / 8 + 10)) $((w / 8 + 4)),$((w / 8 + 10))" \
        -fill '#9aa3ad' -draw "circle $cx,$cy $((cx + r + 3)),$cy" \
        -fill '#1a1f26' -draw "circle $cx,$cy $((cx + r)),$cy" \
        -fill '#1f4f8a' -draw "circle $cx,$cy $((cx + r * 2 / 3)),$cy" \
        -fill '#3f86d6' -draw "circle $cx,$cy $((cx + r / 3)),$cy" \
        -fill '#ffffffc0' -draw "circle $((cx - r / 3)),$((cy - r / 3)) $((cx - r / 3 + r / 6)),$((cy - r / 3))" \
        "$out"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

photo 58 44 -12 "$tmp/photo-small.png"
camera 84 "$tmp/camera-small.png"
convert -size 120x120 gradient:'#1f5fa8'-'#7cc0ee' \
    "$tmp/photo-small.png" -geometry +52+6 -composite \
    "$tmp/camera-small.png" -geometry +14+44 -composite \
    -quality 90 -strip logo.jpg

photo 120 90 -9 "$tmp/photo-large.png"
camera 110 "$tmp/camera-large.png"
convert -size 193x281 gradient:'#123d73'-'#5aa6e0' \
    -font "$font" -pointsize 26 -fill white -gravity north \
    -annotate +0+18 'Image' -annotate +0+48 'Tambrix' \
    -gravity northwest \
    "$tmp/photo-large.png" -geometry +44+100 -composite \
    "$tmp/camera-large.png" -geometry +16+158 -composite \
    -font "$font_book" -pointsize 11 -fill '#e8f2fc' -gravity south \
    -annotate +0+10 'Tambrix Software' \
    -quality 90 -strip setup.jpg
