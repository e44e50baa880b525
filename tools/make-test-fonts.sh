#!/bin/sh
# Derives the small test fonts in tests/data/fonts from the installed DejaVu Sans:
# latin.ttf holds printable ASCII only (so other characters need the fallback),
# zerospace.ttf is the same with the space's advance set to 0.
set -e
out="$(dirname "$0")/../tests/data/fonts"
src=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mkdir -p "$out"
pyftsubset "$src" --unicodes=U+0020-007E --layout-features='' --no-hinting \
    --output-file="$out/latin.ttf"
/usr/bin/python3 - "$out/latin.ttf" "$out/zerospace.ttf" <<'PY'
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
advance, lsb = font["hmtx"]["space"]
font["hmtx"]["space"] = (0, lsb)
font.save(sys.argv[2])
PY
