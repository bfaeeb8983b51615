#!/bin/sh
# Draws the file browser's icons (ImageMagick). Run from this folder; the PNGs are kept in
# the repository, so the build does not need ImageMagick.
set -e

# A video file: a page with a folded corner and a film frame with sprocket holes.
convert -size 48x48 xc:none \
  -fill '#E8E8E8' -stroke '#5A5A5A' -strokewidth 2 \
  -draw 'path "M 9,3 L 31,3 L 40,12 L 40,45 L 9,45 Z"' \
  -fill '#BDBDBD' -draw 'path "M 31,3 L 31,12 L 40,12 Z"' \
  -fill '#2A2A2A' -stroke none -draw 'rectangle 13,18 36,40' \
  -fill '#E8E8E8' \
  -draw 'rectangle 15,20 17,22' -draw 'rectangle 15,25 17,27' -draw 'rectangle 15,30 17,32' -draw 'rectangle 15,35 17,37' \
  -draw 'rectangle 32,20 34,22' -draw 'rectangle 32,25 34,27' -draw 'rectangle 32,30 34,32' -draw 'rectangle 32,35 34,37' \
  -fill '#D01010' -draw 'path "M 21,23 L 21,35 L 30,29 Z"' \
  PNG32:file_movie.png

# An audio file: the same page with a pair of beamed notes.
convert -size 48x48 xc:none \
  -fill '#E8E8E8' -stroke '#5A5A5A' -strokewidth 2 \
  -draw 'path "M 9,3 L 31,3 L 40,12 L 40,45 L 9,45 Z"' \
  -fill '#BDBDBD' -draw 'path "M 31,3 L 31,12 L 40,12 Z"' \
  -fill '#D01010' -stroke none \
  -draw 'ellipse 18,36 4,3 0,360' -draw 'ellipse 31,33 4,3 0,360' \
  -draw 'rectangle 21,17 23,36' -draw 'rectangle 34,14 36,33' \
  -draw 'path "M 21,17 L 36,14 L 36,19 L 21,22 Z"' \
  PNG32:file_audio.png

# A folder.
convert -size 48x48 xc:none \
  -fill '#C97A16' -stroke '#7A4508' -strokewidth 2 \
  -draw 'path "M 3,10 L 18,10 L 22,15 L 45,15 L 45,41 L 3,41 Z"' \
  -fill '#EF9A26' -draw 'path "M 3,19 L 45,19 L 45,41 L 3,41 Z"' \
  PNG32:file_folder.png

# The place "Home": a grey house.
convert -size 128x128 xc:none \
  -fill '#9A9A9A' -stroke '#5E5E5E' -strokewidth 5 \
  -draw 'path "M 64,12 L 118,60 L 104,60 L 104,116 L 24,116 L 24,60 L 10,60 Z"' \
  -fill '#6E6E6E' -stroke none -draw 'rectangle 54,78 74,116' \
  -fill '#D8D8D8' -draw 'rectangle 82,70 96,84' \
  PNG32:place_home.png

# The place "Volumi": a grey disk drive.
convert -size 22x22 xc:none \
  -fill '#A0A0A0' -stroke '#5E5E5E' -strokewidth 1 \
  -draw 'roundrectangle 1,6 20,16 2,2' \
  -fill '#6A6A6A' -stroke none -draw 'rectangle 4,12 12,13' \
  -fill '#30D030' -draw 'rectangle 16,12 17,13' \
  PNG32:place_volumes.png

# The filter combo's arrow: a white triangle pointing down.
convert -size 10x6 xc:none -fill white -stroke none -draw 'path "M 0,0 L 10,0 L 5,6 Z"' \
  PNG32:combo_arrow.png
