#!/usr/bin/env bash
# Installs what is missing, builds the optimised player and runs it. The build happens in this
# script's folder; the player starts in the caller's working folder, so that every path argument
# keeps the meaning it has there.
set -euo pipefail
caller="$PWD"
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
source tools/ccache-env.sh
./tools/install-deps.sh

BUILD=build/release
# Configured once; after that Ninja knows what changed (a changed CMakeLists.txt configures
# again by itself) and a built tree costs only its check.
if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQJ_BUILD_TESTS=OFF >/dev/null
fi
# An up-to-date tree builds in silence, so that the player's own output (its usage text, its
# messages) comes alone; what a build that has work to do says goes to standard error.
ninja -C "$BUILD" -j "$(nproc)" 2>&1 |
    { grep -v -E '^ninja: (Entering directory|no work to do)|^\[[0-9]+/[0-9]+\] Re-checking globbed directories' || true; } >&2

player="$root/$BUILD/src/qjplayer/main/qjplayer"
if [ ! -x "$player" ]; then
    echo "The player program does not exist yet: the libraries built, there is nothing to run."
    exit 0
fi
# Without a game file the sample game of the build tree runs; options alone keep it.
source tools/player-arguments.sh
cd "$caller"
arguments=()
while IFS= read -r -d '' argument; do
    arguments+=("$argument")
done < <(player_arguments "$root/$BUILD/games/sample/sample.zor" "$@")
exec "$player" "${arguments[@]}"
