#!/usr/bin/env bash
# Draws the background of the about box "关于" (479 x 318) in resources/pictures with
# ImageMagick: a blue evening sky over a row of lit monitors, the program's name on the
# left, room at the top right for "增强版", at the lower left for the credit line and at
# the bottom right for the button "确定". The version is not drawn: the dialog shows it
# from the build. The PNG file is committed; run this again only to change the picture
# (apt-get install -y imagemagick fonts-noto-cjk).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/../resources/pictures"
mkdir -p "$out"
command -v convert >/dev/null || { echo "make-about: ImageMagick's convert is missing" >&2; exit 1; }

font=Noto-Sans-CJK-SC-Bold
convert -list font | grep -q "Font: $font\$" || font=Noto-Sans-CJK-JP-Bold

# Drawn twice as large and reduced, for smooth edges.
w=958 h=636
monitors=""
for i in 0 1 2 3 4; do
    x=$((430 + i * 104)) y=$((380 - (i % 2) * 18))
    monitors+="fill '#18324d' roundrectangle $x,$y $((x + 88)),$((y + 64)) 6,6
               fill '#6fc3f0' rectangle $((x + 7)),$((y + 7)) $((x + 81)),$((y + 55))
               fill '#18324d' rectangle $((x + 38)),$((y + 64)) $((x + 50)),$((y + 78))
               roundrectangle $((x + 24)),$((y + 76)) $((x + 64)),$((y + 82)) 3,3 "
done

convert -size "${w}x${h}" gradient:'#1d4e7a'-'#0c2238' \
    -fill '#ffffff18' -draw "circle 600,140 600,40" \
    -fill '#ffffff10' -draw "circle 600,140 600,-20" \
    -fill '#f5b041' -draw "circle 600,140 600,82" \
    -fill '#0c2238' -draw "rectangle 0,480 $w,$h" \
    -fill '#2e86c1' -draw "rectangle 0,476 $w,482" \
    -draw "stroke-linejoin round $monitors" \
    -font "$font" -fill '#ffffff' -pointsize 64 -annotate +48+150 'Quorvel' \
    -pointsize 44 -annotate +52+222 '网吧计时' \
    -fill '#aed6f1' -pointsize 22 -annotate +54+272 '计时 · 限时 · 结帐 · 账本' \
    -filter box -resize 479x318 -strip "PNG24:$out/about.png"

ls -l "$out/about.png"
