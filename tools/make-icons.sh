#!/usr/bin/env bash
# Draws the toolbar icons (32 x 32), the login window's key (20 x 20) and the program icon
# (64 x 64) in resources/icons with ImageMagick's drawing primitives, and the program icon
# for the desktop's menu (48 x 48, 256 x 256, and scalable as SVG) in
# resources/icons/hicolor, which the package installs. Each icon is drawn eight times larger on a
# 32- or 64-unit grid and reduced with a box filter, which averages each pixel's area:
# clean anti-aliased edges, and sharp ones where an edge lies on a whole unit.
# The PNG files are committed; run this again only to change an icon
# (apt-get install -y imagemagick).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/../resources/icons"
mkdir -p "$out"
command -v convert >/dev/null || { echo "make-icons: ImageMagick's convert is missing" >&2; exit 1; }

# draw SIZE FILE MVG: MVG in units of the final pixels.
draw() {
    draw_scaled "$1" "$1" "$2" "$3"
}

# draw_scaled GRID SIZE FILE MVG: MVG on a GRID-unit grid, drawn SIZE pixels wide.
draw_scaled() {
    local grid=$1 size=$2 file=$3 mvg=$4 big=$(($2 * 8))
    local scale
    scale=$(awk "BEGIN { print $big / $grid }")
    mkdir -p "$(dirname "$out/$file")"
    convert -size "${big}x${big}" xc:none \
        -draw "affine $scale,0,0,$scale,0,0 stroke-linecap round stroke-linejoin round $mvg" \
        -filter box -resize "${size}x${size}" \
        -define png:color-type=6 -strip "PNG32:$out/$file"
}

# Shared colours.
frame='#4d6680'   # monitor casing, clock rim: dark enough on light skins, seen on dark ones
screen='#aed6f1'  # monitor screen
face='#fdfefe'    # clock face

# A monitor: casing X0,Y0 to X1,Y1 (screen inset by 2), stand and foot below.
monitor() {
    local x0=$1 y0=$2 x1=$3 y1=$4 cx=$((($1 + $3) / 2))
    echo "stroke none fill $frame roundrectangle $x0,$y0 $x1,$y1 2,2
          fill $screen rectangle $((x0 + 2)),$((y0 + 2)) $((x1 - 2)),$((y1 - 2))
          fill $frame polygon $((cx - 2)),$y1 $((cx + 2)),$y1 $((cx + 3)),$((y1 + 3)) $((cx - 3)),$((y1 + 3))
          roundrectangle $((cx - 6)),$((y1 + 3)) $((cx + 6)),$((y1 + 5)) 1,1"
}

# An arrow along y from X0 to X1 (either way), head at X1, in COLOUR.
arrow() {
    local x0=$1 x1=$2 y=$3 colour=$4 dir=1
    ((x1 < x0)) && dir=-1
    local base=$((x1 - dir * 5))
    echo "fill none stroke $colour stroke-width 2.5 line $x0,$y $base,$y
          stroke none fill $colour polygon $x1,$y $base,$((y - 4)) $base,$((y + 4))"
}

# 下机: a monitor whose screen shows a red power sign.
draw 32 end-session.png "
    $(monitor 2 3 30 23)
    fill none stroke '#c0392b' stroke-width 2.5
    path 'M 12.8,9.5 A 5,5 0 1 0 19.2,9.5'
    line 16,6.5 16,13"

# 换机: two monitors and the arrows between them.
draw 32 switch-machine.png "
    $(monitor 1 2 14 12)
    $(monitor 18 2 31 12)
    $(arrow 5 28 22 '#1e8449')
    $(arrow 27 4 28 '#2e86c1')"

# 续费: a coin with a plus.
draw 32 top-up.png "
    stroke '#9a7d0a' stroke-width 1.5 fill '#f4d03f' circle 14,15 14,3
    fill none stroke '#9a7d0a' stroke-width 2
    polyline 9.5,8 14,14 18.5,8
    line 14,14 14,22.5 line 10,15.5 18,15.5 line 10,19 18,19
    stroke '#ffffff' stroke-width 1.5 fill '#27ae60' circle 24,24 24,16.5
    stroke '#ffffff' stroke-width 2.5 line 24,20 24,28 line 20,24 28,24"

# 更改计费: a clock inside two arrows turning round it.
draw 32 change-billing.png "
    stroke $frame stroke-width 1.5 fill $face circle 16,16 16,8
    stroke $frame stroke-width 2 line 16,16 16,11 line 16,16 19.5,16
    fill none stroke '#d35400' stroke-width 2.5
    path 'M 5.19,12.07 A 11.5,11.5 0 0 1 25.96,10.25'
    path 'M 26.81,19.93 A 11.5,11.5 0 0 1 6.04,21.75'
    stroke none fill '#d35400'
    polygon 27.71,13.28 29.00,7.92 22.42,11.72
    polygon 4.29,18.72 3.00,24.08 9.58,20.28"

# The login window's second picture, beside its buttons: a key.
draw 20 login-key.png "
    stroke '#7d6608' stroke-width 1.5 fill '#f4d03f' circle 6,10 6,5
    fill '#fdfefe' circle 6,10 6,8.5
    stroke '#7d6608' stroke-width 2.5 line 11,10 18,10 line 15.5,10 15.5,13.5 line 18,10 18,12.5"

# The program: a monitor with a clock on a blue tile.
program_icon="
    stroke none fill '#1f618d' roundrectangle 2,2 62,62 12,12
    fill '#2e86c1' roundrectangle 2,2 62,34 12,12 rectangle 2,22 62,34
    fill '#ffffff' roundrectangle 10,12 54,44 3,3
    fill '#d6eaf8' rectangle 13,15 51,41
    fill '#ffffff' polygon 28,44 36,44 38,50 26,50
    roundrectangle 18,49 46,53 2,2
    stroke '#e67e22' stroke-width 2.5 fill '#ffffff' circle 32,28 32,18.5
    stroke '#1b2631' stroke-width 2.5 line 32,28 32,21.5 line 32,28 37.5,28
    stroke none fill '#1b2631' circle 32,28 32,26.5"
draw 64 quorvel.png "$program_icon"
# The same for the desktop's menu, in the sizes the desktops ask for most.
for size in 48 256; do
    draw_scaled 64 "$size" "hicolor/${size}x${size}/apps/quorvel.png" "$program_icon"
done
# And as SVG, for any size a desktop asks: the same shapes on the same 64-unit grid.
mkdir -p "$out/hicolor/scalable/apps"
cat >"$out/hicolor/scalable/apps/quorvel.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <title>Quorvel</title>
  <rect x="2" y="2" width="60" height="60" rx="12" fill="#1f618d"/>
  <path d="M 2,34 V 14 A 12,12 0 0 1 14,2 H 50 A 12,12 0 0 1 62,14 V 34 Z" fill="#2e86c1"/>
  <rect x="10" y="12" width="44" height="32" rx="3" fill="#ffffff"/>
  <rect x="13" y="15" width="38" height="26" fill="#d6eaf8"/>
  <polygon points="28,44 36,44 38,50 26,50" fill="#ffffff"/>
  <rect x="18" y="49" width="28" height="4" rx="2" fill="#ffffff"/>
  <circle cx="32" cy="28" r="9.5" fill="#ffffff" stroke="#e67e22" stroke-width="2.5"/>
  <path d="M 32,28 V 21.5 M 32,28 H 37.5" fill="none" stroke="#1b2631" stroke-width="2.5"
        stroke-linecap="round"/>
  <circle cx="32" cy="28" r="1.5" fill="#1b2631"/>
</svg>
SVG

ls -l "$out"/*.png "$out"/hicolor/*/apps/*
