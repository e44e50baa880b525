#!/usr/bin/env bash
# Test launcher (the CTest emulator of test programs with window tests). A run of
# tests whose suite starts with "GL" gets SDL's X11 driver, Mesa's software
# renderer and, when no display is set, a private Xvfb server for its lifetime;
# every other run (and the test listing) goes straight through. Window runs preload the
# tree's libqjkeeploaded.so (next to the program's folder, under support/), so that libraries
# SDL unloads at shutdown stay mapped and the leak checker's stacks still name them.
#
#   run-with-xvfb.sh <test program> [arguments...]
set -u

wants_gl=0
for arg in "$@"; do
    case "$arg" in
        --gtest_filter=GL*) wants_gl=1 ;;
    esac
done
[ "$wants_gl" -eq 1 ] || exec "$@"

export SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1
suppressions="$(cd "$(dirname "$0")" && pwd)/window-leaks.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$suppressions"
keep_loaded="$(cd "$(dirname "$1")/../support" 2>/dev/null && pwd)/libqjkeeploaded.so"
preload="${LD_PRELOAD:-}"
[ -f "$keep_loaded" ] && preload="$keep_loaded${preload:+:$preload}"
# QJ_TEST_NICE: the run and its server at that lower priority (the long table-driven runs, so
# that the runs beside them that count real time get the cores first).
nice=(nice -n "${QJ_TEST_NICE:-0}")

[ -z "${DISPLAY:-}" ] || exec "${nice[@]}" env LD_PRELOAD="$preload" "$@"

# Xvfb picks a free display number itself and writes it to the descriptor we read.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
"${nice[@]}" Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
display=""
read -r -t 20 display <"$fifo_dir/display"
rm -rf "$fifo_dir"
if [ -z "$display" ]; then
    echo "run-with-xvfb: Xvfb did not start" >&2
    kill "$xvfb_pid" 2>/dev/null
    exit 1
fi
export DISPLAY=":$display"
"${nice[@]}" env LD_PRELOAD="$preload" "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
