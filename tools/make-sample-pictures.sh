#!/bin/sh
# Draws the pictures the sample game names (plain shapes and colours, and the letters of its
# bitmap font) into OUT, under the folders the game names them by (gui/, scenes/, fonts/...).
#
#   make-sample-pictures.sh OUT
set -e
out="$1"
[ -n "$out" ] || { echo "usage: make-sample-pictures.sh OUT" >&2; exit 2; }
mkdir -p "$out/gui" "$out/scenes" "$out/objects" "$out/items" "$out/characters/keeper" \
    "$out/characters/moth" "$out/fonts"
# Fixed PNG chunks (no dates) so that the packed game only changes with this script.
opts="-define png:exclude-chunks=date,time -depth 8"
# Letters come from Debian's DejaVu fonts (fonts-dejavu-core), never the machine's choice.
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
# The bitmap font's alphabet, in the order of its cells (the game's FontAlphabet).
alphabet="ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,:;!?'-()/ÄÖÜäöüß"

# The inventory bar: a dark strip with a lighter frame, three item slots and the icons of the
# three commands the game's buttons lie over: walk (a boot), look (an eye), use (a hand).
convert -size 640x60 xc:'#2b2118' -fill none -stroke '#a08050' -strokewidth 3 \
    -draw 'rectangle 2,2 637,57' \
    -fill '#3d3024' -stroke '#806040' -strokewidth 2 \
    -draw 'rectangle 12,8 92,52' -draw 'rectangle 100,8 180,52' -draw 'rectangle 188,8 268,52' \
    -draw 'rectangle 412,8 484,52' -draw 'rectangle 488,8 560,52' -draw 'rectangle 564,8 628,52' \
    -stroke none -fill '#8a5a2a' -draw 'rectangle 438,16 454,40' -draw 'rectangle 438,34 466,44' \
    -fill '#f0f0e0' -draw 'ellipse 524,30 22,11 0,360' -fill '#3060a0' -draw 'circle 524,30 530,30' \
    -fill '#101010' -draw 'circle 524,30 527,30' \
    -fill '#e0b080' -draw 'rectangle 584,26 608,46' -draw 'rectangle 584,14 588,28' \
    -draw 'rectangle 590,12 594,28' -draw 'rectangle 596,12 600,28' -draw 'rectangle 602,14 606,28' \
    -draw 'rectangle 576,30 584,36' \
    $opts PNG32:"$out/gui/inventory.png"

# The cursor: a white arrow with a black rim, its tip at (0, 0).
convert -size 20x20 xc:none -fill white -stroke black -strokewidth 1 \
    -draw 'polygon 0,0 0,16 4,12 8,19 11,18 7,11 12,11' \
    $opts PNG32:"$out/gui/cursor.png"

# The cellar door in the tower's foot (placed by its sprite's position): planks, a frame, a knob.
convert -size 24x34 xc:'#3a2410' -fill '#6b4a2a' -draw 'rectangle 2,2 21,33' \
    -stroke '#4a3018' -strokewidth 1 -draw 'line 8,2 8,33' -draw 'line 15,2 15,33' \
    -stroke none -fill '#d0b050' -draw 'circle 18,19 19,19' \
    $opts PNG32:"$out/objects/door.png"

# The lantern item: a dark frame and handle round a yellow glass.
convert -size 32x40 xc:none -fill none -stroke '#202020' -strokewidth 3 -draw 'arc 8,0 24,12 180,360' \
    -stroke none -fill '#303030' -draw 'rectangle 6,6 25,10' -draw 'rectangle 6,34 25,39' \
    -fill '#ffd860' -draw 'rectangle 9,11 22,33' -fill '#fff4c0' -draw 'rectangle 13,16 18,28' \
    -fill '#303030' -draw 'rectangle 6,11 8,33' -draw 'rectangle 23,11 25,33' \
    $opts PNG32:"$out/items/lantern.png"

# The keeper (24 x 48, feet at the bottom middle): a head, a yellow oilskin coat, dark legs;
# standing, and two walking frames each way (the left ones mirror the right ones).
keeper() { # FILE DRAWING... (the legs and what else differs)
    file="$1"
    shift
    convert -size 24x48 xc:none -fill '#e8c0a0' -draw 'circle 12,7 12,1' \
        -fill '#303848' -draw 'rectangle 7,0 17,3' \
        -fill '#e0c020' -draw 'polygon 6,14 18,14 20,34 4,34' \
        -fill '#2a2a30' "$@" $opts PNG32:"$file"
}
keeper "$out/characters/keeper/stand.png" -draw 'rectangle 7,34 10,47' -draw 'rectangle 14,34 17,47'
keeper "$out/characters/keeper/walk-right-1.png" \
    -draw 'polygon 8,34 12,34 7,47 3,47' -draw 'polygon 13,34 17,34 21,47 17,47'
keeper "$out/characters/keeper/walk-right-2.png" \
    -draw 'rectangle 9,34 12,47' -draw 'polygon 13,34 17,34 15,47 11,47' -fill '#a08010' -draw 'rectangle 15,18 18,30'
convert "$out/characters/keeper/walk-right-1.png" -flop $opts PNG32:"$out/characters/keeper/walk-left-1.png"
convert "$out/characters/keeper/walk-right-2.png" -flop $opts PNG32:"$out/characters/keeper/walk-left-2.png"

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

# The menu: a dark panel, a title bar and the frames of the two savegame slots (the scene's
# savegame areas 80,100-303,225 and 336,100-559,225 sit inside them). The player draws a slot's
# name from the area's bottom line down (its letters reach 11 pixels below it): the frames and
# their fields reach down to hold it, clear of the buttons below.
convert -size 640x360 xc:'#1a1a24' \
    -fill '#303048' -draw 'rectangle 0,0 639,60' \
    -fill '#e0c070' -draw 'rectangle 250,24 390,36' \
    -fill none -stroke '#c0a060' -strokewidth 3 \
    -draw 'rectangle 76,96 307,244' -draw 'rectangle 332,96 563,244' \
    -stroke none -fill '#26263a' -draw 'rectangle 80,100 303,240' -draw 'rectangle 336,100 559,240' \
    $opts PNG32:"$out/scenes/menu.png"

# The menu's buttons under the savegame slots (the menu scene's objects lie over them).
convert "$out/scenes/menu.png" -font "$mono" -pointsize 16 \
    -fill '#303048' -stroke '#c0a060' -strokewidth 2 \
    -draw 'rectangle 80,262 190,296' -draw 'rectangle 200,262 310,296' \
    -draw 'rectangle 330,262 440,296' -draw 'rectangle 450,262 560,296' \
    -stroke none -fill '#f0e0b0' \
    -annotate +117+285 'Save' -annotate +237+285 'Load' -annotate +367+285 'Back' -annotate +487+285 'Quit' \
    $opts PNG32:"$out/scenes/menu.png"

# The moth (28 x 26, sitting: its feet point at the bottom middle), two frames of beating wings.
convert -size 28x26 xc:none -fill '#c8b898' -draw 'ellipse 7,11 7,8 0,360' -draw 'ellipse 20,11 7,8 0,360' \
    -fill '#5a4a38' -draw 'ellipse 14,13 2,8 0,360' -draw 'line 12,20 10,25' -draw 'line 16,20 18,25' \
    -fill '#101010' -draw 'point 13,6' -draw 'point 15,6' \
    $opts PNG32:"$out/characters/moth/flutter-1.png"
convert -size 28x26 xc:none -fill '#b8a888' -draw 'ellipse 9,13 5,9 0,360' -draw 'ellipse 18,13 5,9 0,360' \
    -fill '#5a4a38' -draw 'ellipse 14,13 2,8 0,360' -draw 'line 12,20 10,25' -draw 'line 16,20 18,25' \
    -fill '#101010' -draw 'point 13,6' -draw 'point 15,6' \
    $opts PNG32:"$out/characters/moth/flutter-2.png"

# The rusty key: on the cellar floor (placed by its sprite's position) and as an item in the bar.
convert -size 28x12 xc:none -fill '#8a4a20' -draw 'circle 5,6 5,1' -fill none -stroke '#8a4a20' \
    -strokewidth 2 -draw 'line 10,6 26,6' -draw 'line 22,6 22,10' -draw 'line 26,6 26,10' \
    -stroke none -fill '#3a3530' -draw 'circle 5,6 5,4' \
    $opts PNG32:"$out/objects/key.png"
convert -size 32x40 xc:none -fill '#a05a28' -draw 'circle 16,9 16,2' -draw 'rectangle 14,14 18,37' \
    -draw 'rectangle 18,28 24,31' -draw 'rectangle 18,34 22,37' -fill '#2b2118' -draw 'circle 16,9 16,6' \
    $opts PNG32:"$out/items/key.png"

# The bitmap font: the alphabet above in cells of 11 x 20 pixels, 16 a row, left to right and
# top to bottom (the game's FontLetters are these cells in this order); each letter drawn with
# DejaVu Sans Mono Bold at 14 pixels, its baseline 15 pixels down the cell, with a dark rim.
# letters.png is the light face (action text, choices not under the cursor, slot names),
# letters-lit.png the highlighted one (the choice under the cursor).
fontletters() { # FILE COLOUR
    file="$1"
    colour="$2"
    set -- -size 176x100 xc:none -font "$mono" -pointsize 14
    i=0
    # One letter a line (split by characters, not bytes), taken one by one.
    letters=$(printf '%s' "$alphabet" | LC_ALL=C.UTF-8 sed 's/./&\n/g')
    while IFS= read -r letter; do
        [ -n "$letter" ] || continue
        x=$((i % 16 * 11 + 1))
        y=$((i / 16 * 20 + 15))
        set -- "$@" -stroke '#1a1008' -strokewidth 3 -fill '#1a1008' -annotate "+$x+$y" "$letter" \
            -stroke none -fill "$colour" -annotate "+$x+$y" "$letter"
        i=$((i + 1))
    done <<LETTERS
$letters
LETTERS
    convert "$@" $opts PNG32:"$file"
}
fontletters "$out/fonts/letters.png" '#f0e6c8'
fontletters "$out/fonts/letters-lit.png" '#ffb040'
