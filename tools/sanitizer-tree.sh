#!/usr/bin/env bash
# Configures the one clang tree that test.sh and the fuzz run share: every library built with
# AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage, the test programs and
# the fuzz targets linked against them, sources compiled in batches, line tables only.
#
#   tools/sanitizer-tree.sh <build folder>
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-14 CXX=clang++-14 cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQJ_FUZZ=ON -DQJ_BUILD_TESTS=ON -DQJ_UNITY=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
