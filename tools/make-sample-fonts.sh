#!/bin/sh
# Makes the sample game's TrueType font for speech into OUT/fonts/speech.ttf: Debian's DejaVu Sans
# cut down to Basic Latin and Latin-1 (U+0020-007E, U+00A0-00FF), so that every text the game
# speaks, umlauts included, is drawn by a font the game packs and never by the system's.
#
#   make-sample-fonts.sh OUT
set -e
out="$1"
[ -n "$out" ] || { echo "usage: make-sample-fonts.sh OUT" >&2; exit 2; }
src=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mkdir -p "$out/fonts"
# No hinting and no layout features: a small file that draws the same on every machine.
pyftsubset "$src" --unicodes=U+0020-007E,U+00A0-00FF --layout-features='' --no-hinting \
    --output-file="$out/fonts/speech.ttf"
