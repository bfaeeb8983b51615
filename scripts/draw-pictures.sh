#!/bin/sh
# Draws the main window's pictures (panel frame, connector, arrows) with ImageMagick.
# The PNGs are committed; run this again only to change them.
set -e
cd "$(dirname "$0")/../resources/pictures"

# Panel: dark-brown rounded panel with a glowing orange border, brighter towards the bottom.
convert -size 405x561 xc:'#1E0606' \
  \( -size 405x561 xc:none -fill none -stroke '#EF9A26' -strokewidth 6 \
     -draw "roundrectangle 6,6 398,554 18,18" -blur 0x5 \) -composite \
  \( -size 405x561 gradient:'#00000000-#EF9A26C0' \
     \( -size 405x561 xc:none -fill none -stroke white -strokewidth 3 -draw "roundrectangle 6,6 398,554 18,18" \) \
     -compose CopyOpacity -composite \) -compose Over -composite \
  -fill '#421F0C' -stroke '#EF9A26' -strokewidth 2 -draw "roundrectangle 8,8 396,552 16,16" \
  \( -size 389x545 gradient:'#00000000-#EF9A2630' -geometry +8+8 \) -composite \
  panel.png

# Connector: seven small glowing orange rounded squares in a row on a dark ground.
cmd=""
i=0
while [ $i -lt 7 ]; do
  x=$((12 + i * 41)); cmd="$cmd roundrectangle $x,20 $((x + 28)),40 5,5"; i=$((i + 1))
done
convert -size 299x60 xc:'#1E0606' \
  \( -size 299x60 xc:none -fill '#EF9A26' -draw "$cmd" -blur 0x4 \) -composite \
  -fill '#F6B451' -stroke '#FFD27F' -strokewidth 1 -draw "$cmd" connector.png

# Arrows: circular grey glossy buttons with a white chevron.
arrow() {
  convert -size 48x48 xc:none \
    -fill 'radial-gradient:#9A9A9A-#3A3A3A' -draw "circle 24,24 24,2" \
    \( -size 48x48 xc:none -fill '#FFFFFF55' -draw "ellipse 24,14 15,8 0,360" \) -composite \
    -fill none -stroke '#202020' -strokewidth 2 -draw "circle 24,24 24,2" \
    -stroke white -strokewidth 5 -fill none -draw "stroke-linecap round stroke-linejoin round $1" "$2"
}
arrow "polyline 28,13 17,24 28,35" arrow_left.png
arrow "polyline 20,13 31,24 20,35" arrow_right.png

# The combo boxes' white down-pointing triangle.
convert -size 10x7 xc:none -fill white -draw "polygon 0,0 9,0 4.5,6" combo_arrow.png
