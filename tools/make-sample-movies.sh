#!/bin/sh
# Makes the sample game's intro movie into OUT/movies/intro.webm, all generated: 1 s of a still
# blue-green field (640x360, 25 fps, VP8) with a 440 Hz tone (stereo 44100 Hz, Vorbis).
#
#   make-sample-movies.sh OUT
set -e
out="$1"
[ -n "$out" ] || { echo "usage: make-sample-movies.sh OUT" >&2; exit 2; }
mkdir -p "$out/movies"
# Bit-exact streams, one encoder thread and a fixed serial number, so that the packed game only
# changes with this script.
ffmpeg -hide_banner -loglevel error -y \
    -f lavfi -i "color=c=0x2a6f97:s=640x360:r=25:d=1" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
    -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
    -c:v libvpx -deadline realtime -cpu-used 8 -threads 1 -b:v 200k \
    -c:a libvorbis -q:a 2 -ac 2 -serial_offset 1 -shortest "$out/movies/intro.webm"
