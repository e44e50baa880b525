#!/bin/sh
# Draws the pictures the sample game names (plain shapes and colours) into OUT, under the
# folders the game names them by (gui/, scenes/).
#
#   make-sample-pictures.sh OUT
set -e
out="$1"
[ -n "$out" ] || { echo "usage: make-sample-pictures.sh OUT" >&2; exit 2; }
mkdir -p "$out/gui" "$out/scenes"
# Fixed PNG chunks (no dates) so that the packed game only changes with this script.
opts="-define png:exclude-chunks=date,time -depth 8"

# The inventory bar: a dark strip with a lighter frame and five empty slots.
convert -size 640x60 xc:'#2b2118' -fill none -stroke '#a08050' -strokewidth 3 \
    -draw 'rectangle 2,2 637,57' \
    -fill '#3d3024' -stroke '#806040' -strokewidth 2 \
    -draw 'rectangle 20,8 108,52' -draw 'rectangle 128,8 216,52' -draw 'rectangle 236,8 324,52' \
    -draw 'rectangle 344,8 432,52' -draw 'rectangle 452,8 540,52' \
    $opts PNG32:"$out/gui/inventory.png"

# The lighthouse: dusk sky, sea, a cliff and a striped tower with its lit lamp.
convert -size 640x360 xc:'#2a3a6a' \
    -fill '#1d4f6e' -draw 'rectangle 0,220 639,359' \
    -fill '#4a3f35' -draw 'polygon 300,359 380,200 560,190 639,230 639,359' \
    -fill '#e8e4da' -draw 'polygon 440,200 500,200 490,80 450,80' \
    -fill '#b03030' -draw 'polygon 446,150 494,150 492,125 448,125' \
    -fill '#b03030' -draw 'polygon 443,185 497,185 495,165 445,165' \
    -fill '#303030' -draw 'rectangle 444,60 496,80' \
    -fill '#ffe070' -draw 'rectangle 452,64 488,78' \
    -fill '#f0f0c0' -draw 'circle 120,60 132,60' \
    $opts PNG32:"$out/scenes/lighthouse.png"

# The cellar: stone walls, a floor, a door and a barrel.
convert -size 640x360 xc:'#3a3530' \
    -fill '#5a4a3a' -draw 'rectangle 0,260 639,359' \
    -stroke '#2a2520' -strokewidth 2 \
    -draw 'line 0,80 639,80' -draw 'line 0,160 639,160' -draw 'line 0,240 639,240' \
    -stroke none -fill '#6b4a2a' -draw 'rectangle 270,120 370,260' \
    -fill '#c8a040' -draw 'circle 355,195 360,195' \
    -fill '#7a5530' -draw 'ellipse 120,235 40,30 0,360' \
    -fill '#303030' -draw 'rectangle 80,215 160,222' -draw 'rectangle 80,248 160,255' \
    $opts PNG32:"$out/scenes/cellar.png"

# The menu: a dark panel, a title bar and the frames of the two savegame slots
# (the scene's savegame areas 80,100-303,225 and 336,100-559,225 sit inside them).
convert -size 640x360 xc:'#1a1a24' \
    -fill '#303048' -draw 'rectangle 0,0 639,60' \
    -fill '#e0c070' -draw 'rectangle 250,24 390,36' \
    -fill none -stroke '#c0a060' -strokewidth 3 \
    -draw 'rectangle 76,96 307,229' -draw 'rectangle 332,96 563,229' \
    -stroke none -fill '#26263a' -draw 'rectangle 80,100 303,225' -draw 'rectangle 336,100 559,225' \
    $opts PNG32:"$out/scenes/menu.png"
