#!/usr/bin/env bash
# Installs what is missing, builds the optimised player and runs it.
set -euo pipefail
cd "$(dirname "$0")"
source tools/ccache-env.sh
./tools/install-deps.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQJ_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

if [ ! -x "$BUILD/src/qjplayer/main/qjplayer" ]; then
    echo "The player program does not exist yet: the libraries built, there is nothing to run."
    exit 0
fi
# Without a game file the sample game of the build tree runs.
if [ "$#" -eq 0 ]; then
    set -- "$PWD/$BUILD/games/sample/sample.zor"
fi
exec "$BUILD/src/qjplayer/main/qjplayer" "$@"
