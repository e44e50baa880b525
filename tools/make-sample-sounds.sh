#!/bin/sh
# Makes the speech files the sample game's texts name (tones standing in for voices) into OUT,
# under the folders the game names them by: speech/en/wake.ogg and speech/de/wake.ogg, Ogg
# Vorbis, mono 22050 Hz; and the lighthouse's hum, sounds/hum.ogg, 30 s of a 220 Hz tone.
#
#   make-sample-sounds.sh OUT
set -e
out="$1"
[ -n "$out" ] || { echo "usage: make-sample-sounds.sh OUT" >&2; exit 2; }
mkdir -p "$out/speech/en" "$out/speech/de" "$out/sounds"
# Bit-exact streams with a fixed serial number, so that the packed game only changes with this script.
opts="-hide_banner -loglevel error -y -fflags +bitexact -flags:a +bitexact -c:a libvorbis -q:a 2 -serial_offset 1"

# English: a falling two-tone phrase with a little breath noise, 1.6 s.
ffmpeg -f lavfi -i "sine=frequency=220:sample_rate=22050:duration=0.8" \
    -f lavfi -i "sine=frequency=180:sample_rate=22050:duration=0.8" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=22050:duration=1.6:amplitude=0.05:seed=7" \
    -filter_complex "[0][1]concat=n=2:v=0:a=1[tone];[tone][2]amix=inputs=2:duration=first,volume=0.8,afade=t=in:d=0.05,afade=t=out:st=1.5:d=0.1" \
    -ac 1 $opts "$out/speech/en/wake.ogg"

# German: the same phrase a little higher and longer, 1.9 s.
ffmpeg -f lavfi -i "sine=frequency=250:sample_rate=22050:duration=0.9" \
    -f lavfi -i "sine=frequency=200:sample_rate=22050:duration=1.0" \
    -f lavfi -i "anoisesrc=color=pink:sample_rate=22050:duration=1.9:amplitude=0.05:seed=11" \
    -filter_complex "[0][1]concat=n=2:v=0:a=1[tone];[tone][2]amix=inputs=2:duration=first,volume=0.8,afade=t=in:d=0.05,afade=t=out:st=1.8:d=0.1" \
    -ac 1 $opts "$out/speech/de/wake.ogg"

# The lighthouse's hum for its audio object: a plain 220 Hz tone, 30 s.
ffmpeg -f lavfi -i "sine=frequency=220:sample_rate=22050:duration=30" \
    -af "volume=0.5" -ac 1 $opts "$out/sounds/hum.ogg"
