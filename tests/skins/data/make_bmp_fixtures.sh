#!/bin/sh
# Regenerates the BMP variants and their reference decodes (raw RGBA from
# ImageMagick) that the decoder test compares against. Run in this folder.
set -e
W=13; H=7   # an odd width exercises the row padding
convert -size ${W}x${H} xc:black -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '(i+j)/(w+h)' +channel -fill '#20e040' -draw 'rectangle 2,1 5,4' \
        -fill '#ff00ff' -draw 'point 9,2' -fill white -draw 'point 12,6' -fill black -draw 'point 0,0' src.png
convert -size ${W}x${H} gradient:white-black \( +clone -fx 'i/w' \) -compose CopyOpacity -composite alpha_src.png
convert src.png -type bilevel BMP3:bw1.bmp
convert src.png -colors 14 -type palette -depth 4 -compress None BMP3:pal4.bmp
convert src.png -colors 40 -type palette -compress None BMP3:pal8.bmp
convert src.png -colors 40 -type palette -compress RLE BMP3:rle8.bmp
convert src.png -type truecolor BMP3:rgb24.bmp
convert src.png -type truecolor BMP2:core24.bmp
convert src.png -define bmp:subtype=RGB565 BMP:rgb565.bmp
convert src.png -define bmp:subtype=RGB555 BMP:rgb555.bmp
convert alpha_src.png -type truecoloralpha BMP:argb32.bmp
for f in bw1 pal4 pal8 rle8 rgb24 core24 rgb565 rgb555 argb32; do
  convert $f.bmp -depth 8 rgba:$f.rgba
done
rm -f src.png alpha_src.png
