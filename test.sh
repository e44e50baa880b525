#!/usr/bin/env bash
# Installs what is missing, builds every test under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them all with CTest; then runs the
# threaded suites once more in a ThreadSanitizer build.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

JOBS=$(nproc)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export QJ_TEST_DATA="$PWD/tests/data"

# Main run: every test under ASan + UBSan, benchmarks built (not run).
BUILD=build/asan
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQJ_SANITIZE=ON -DQJ_BUILD_BENCH=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 300

# Threaded suites under ThreadSanitizer, in their own build folder.
TSAN_BUILD=build/tsan
TSAN_FILTER='LogTest.*:Thread.*:Mutex.*:Semaphore.*:*Threads*'
cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQJ_TSAN=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS" --target baselib_tests mmedialib_device_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "$TSAN_BUILD/tests/baselib/baselib_tests" --gtest_filter="$TSAN_FILTER" --gtest_brief=1
QJ_SOUND_DEVICE=null TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    "$TSAN_BUILD/tests/mmedialib/mmedialib_device_tests" --gtest_filter='SoundSystemTest.*:BusListTest.*' --gtest_brief=1

# Every libFuzzer target for a short, bounded time (clang build in build/fuzz).
tests/fuzz/run-fuzzers.sh 20
