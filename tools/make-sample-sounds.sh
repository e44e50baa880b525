#!/bin/sh
# Makes the sound files the sample game names into OUT, under the folders the game names them by,
# Ogg Vorbis, mono 22050 Hz, all generated: the speech of its texts (tones standing in for
# voices) speech/en/wake.ogg and speech/de/wake.ogg, a music piece per scene in music/, the
# door's creak in sounds/door.ogg and the lighthouse's hum for its audio object, sounds/hum.ogg,
# 30 s of a 220 Hz tone.
#
#   make-sample-sounds.sh OUT
set -e
out="$1"
[ -n "$out" ] || { echo "usage: make-sample-sounds.sh OUT" >&2; exit 2; }
mkdir -p "$out/speech/en" "$out/speech/de" "$out/music" "$out/sounds"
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

# Music: a slow arpeggio a scene, looped by the scene (8 notes of 0.5 s, soft attack and release).
music() { # FILE FREQUENCIES...
    file="$1"
    shift
    inputs=""
    chain=""
    n=0
    for f in "$@"; do
        inputs="$inputs -f lavfi -i sine=frequency=$f:sample_rate=22050:duration=0.5"
        chain="$chain[$n]"
        n=$((n + 1))
    done
    # shellcheck disable=SC2086
    ffmpeg $inputs -filter_complex "${chain}concat=n=$n:v=0:a=1,volume=0.4,afade=t=in:d=0.2,afade=t=out:st=$((n / 2 - 1)).7:d=0.3" \
        -ac 1 $opts "$file"
}
music "$out/music/lighthouse.ogg" 220 277 330 440 330 277 220 165
music "$out/music/cellar.ogg" 147 175 220 175 147 131 110 131
music "$out/music/menu.ogg" 262 330 392 523 392 330 262 196

# The door: a short falling creak with noise, 0.6 s.
ffmpeg -f lavfi -i "sine=frequency=420:sample_rate=22050:duration=0.6" \
    -f lavfi -i "anoisesrc=color=brown:sample_rate=22050:duration=0.6:amplitude=0.3:seed=3" \
    -filter_complex "[0]vibrato=f=9:d=0.8[creak];[creak][1]amix=inputs=2:duration=first,volume=0.7,afade=t=out:st=0.4:d=0.2" \
    -ac 1 $opts "$out/sounds/door.ogg"

# The lighthouse's hum for its audio object: a plain 220 Hz tone, 30 s.
ffmpeg -f lavfi -i "sine=frequency=220:sample_rate=22050:duration=30" \
    -af "volume=0.5" -ac 1 $opts "$out/sounds/hum.ogg"
