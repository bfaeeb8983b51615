#!/bin/sh
# Draws the main window's pictures (panel frame, connector, arrows) and the program's icon for
# the desktop entry with ImageMagick.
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

# The check boxes' tick, drawn inside the 13-pixel box.
convert -size 11x11 xc:none -stroke '#FA0300' -strokewidth 2 -fill none \
  -draw "stroke-linecap round stroke-linejoin round polyline 1.5,5.5 4.5,8.5 9.5,1.5" PNG32:check_tick.png

# The scroll bars' white arrows.
convert -size 7x4 xc:none -fill white -draw "polygon 0,3.5 6,3.5 3,0" PNG32:scroll_up.png
convert scroll_up.png -flip PNG32:scroll_down.png
convert scroll_up.png -rotate -90 PNG32:scroll_left.png
convert scroll_up.png -rotate 90 PNG32:scroll_right.png

# The program's icon for the desktop entry: a glowing orange ring round a red play button on
# the dark-brown panel, drawn at 256 pixels and scaled down for the smaller sizes.
cd ../desktop
convert -size 256x256 xc:none \
  \( -size 256x256 xc:none -fill none -stroke '#EF9A26' -strokewidth 10 \
     -draw "roundrectangle 12,12 243,243 44,44" -blur 0x6 \) -composite \
  \( -size 256x256 gradient:'#5A2A10-#1E0606' \
     \( -size 256x256 xc:none -fill white -draw "roundrectangle 14,14 241,241 42,42" \) \
     -compose CopyOpacity -composite \) -compose Over -composite \
  -fill none -stroke '#EF9A26' -strokewidth 5 -draw "roundrectangle 14,14 241,241 42,42" \
  \( -size 256x256 xc:none -fill none -stroke '#EF9A26' -strokewidth 16 -draw "circle 128,128 128,58" -blur 0x5 \) \
  -composite -fill none -stroke '#F6B451' -strokewidth 12 -draw "circle 128,128 128,58" \
  \( -size 256x256 radial-gradient:'#E50600-#8A0A00' \
     \( -size 256x256 xc:none -fill white -draw "circle 128,128 128,80" \) -compose CopyOpacity -composite \) \
  -compose Over -composite \
  -fill none -stroke '#FFD27F' -strokewidth 2 -draw "circle 128,128 128,80" \
  -fill white -stroke none -draw "polygon 112,100 112,156 160,128" \
  -strip PNG32:UlvoGyrafold-256.png
for size in 16 32 48 64 128; do
  convert UlvoGyrafold-256.png -filter Lanczos -resize "${size}x${size}" -strip PNG32:"UlvoGyrafold-$size.png"
done
