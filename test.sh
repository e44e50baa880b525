#!/usr/bin/env bash
# Installs what is missing; builds every test program and fuzz target in one clang tree under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the tests with CTest; runs the threaded
# suites once more in a ThreadSanitizer tree; runs every fuzz target briefly; builds (does not
# run) the optimised tree of run.sh and bench.sh. Ends with the time each phase took.
set -euo pipefail
cd "$(dirname "$0")"
source tools/ccache-env.sh

PHASES=()
phase_start=$SECONDS
# Ends the phase that began at phase_start under the given name.
phase_done() {
    PHASES+=("$(printf '%-28s %4d s' "$1" $((SECONDS - phase_start)))")
    phase_start=$SECONDS
}
report_phases() {
    echo
    echo "Phase times:"
    printf '  %s\n' "${PHASES[@]}"
    printf '  %-28s %4d s\n' "total" "$SECONDS"
}
trap report_phases EXIT

./tools/install-deps.sh
phase_done "packages"

JOBS=$(nproc)
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export QJ_TEST_DATA="$PWD/tests/data"

# Every test and fuzz target under ASan + UBSan, in one clang tree.
BUILD=build/asan
tools/sanitizer-tree.sh "$BUILD"
cmake --build "$BUILD" -j "$JOBS"
phase_done "sanitizer build"

# Twice as many tests as cores: many window runs spend most of their time waiting on real time
# (a movie, a speech, the frames of a played scene), and the table-driven sweep shards, at a lower
# priority, fill the cores meanwhile. The resource file lets at most one sweep shard a core run.
RESOURCES="$PWD/$BUILD/test-resources.json"
printf '{"version": {"major": 1, "minor": 0}, "local": [{"sweep": [{"id": "cores", "slots": %d}]}]}\n' \
    "$JOBS" >"$RESOURCES"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$BUILD" -j "$((JOBS * 2))" --resource-spec-file "$RESOURCES" --output-on-failure --timeout 300
phase_done "tests"

# Runs one program of the ThreadSanitizer tree: that tree builds only the files of the threaded
# suites, so a filter that no longer matches would run nothing and pass; it fails instead.
threaded() {
    local out
    out=$(mktemp)
    "$@" 2>&1 | tee "$out"
    if ! grep -q '^\[  PASSED  \] [1-9]' "$out"; then
        echo "test.sh: the threaded run ran no test: $*" >&2
        rm -f "$out"
        return 1
    fi
    rm -f "$out"
}
# Threaded suites under ThreadSanitizer, in their own tree with only the programs they need.
TSAN_BUILD=build/tsan
TSAN_FILTER='LogTest.*:Thread.*:Mutex.*:Semaphore.*:*Threads*:ComposedFileManager.LoadsWhileTheContainerIsRewrittenGiveOneVersionWhole:GameRand.EachThreadStartsFromSeedOne:SysInfo.PrivateTempDirIsMadeOnceAndPrivate'
CC=clang-14 CXX=clang++-14 cmake -S . -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQJ_TSAN=ON \
    -DQJ_UNITY=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build "$TSAN_BUILD" -j "$JOBS" --target baselib_tests mmedialib_device_tests graphicslib_tests \
    qjplayer_sound_tests mmedialib_movie_tests guilib_editor_tests datastruct_tests mmedialib_tests qjcommon_tests \
    qjplayer_tests guilib_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    threaded "$TSAN_BUILD/tests/baselib/baselib_tests" --gtest_filter="$TSAN_FILTER" --gtest_brief=1
# Handles released on other threads; the movie queues and picture buffers between their threads;
# particle draws from a second thread; the script HTTP module against the local test server.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    threaded "$TSAN_BUILD/tests/datastruct/datastruct_tests" --gtest_filter='HandleTest.HandlesReleasedFromOtherThreads' --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    threaded "$TSAN_BUILD/tests/mmedialib/mmedialib_tests" --gtest_filter='MoviePicture.*:MoviePacketQueue.*:MovieFrameQueue.*' --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    threaded "$TSAN_BUILD/tests/qjcommon/qjcommon_tests" --gtest_filter='ParticleRandom.*:CurlModule.*:PreloadedModules.HttpRequestToLocalServer' --gtest_brief=1
# The player's threads: the debugger link's socket and log writers, profiler sections from a loader
# thread, engine events posted from other threads and a container missed on one, the paint lock
# probed from another thread, and the movie playback parts with the movie's own threads.
ALSOFT_DRIVERS=null TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded "$TSAN_BUILD/tests/qjplayer/qjplayer_tests" --gtest_brief=1 \
    --gtest_filter='DebugPortLink.*:FrameProfiler.*:GameUpdateTest.*:GameControlTest.*:MasterControlTest.*:MoviePlaybackTest.*:MovieInputTest.*:MoviePlayerFFMPEG.*'
# The lifetime table's groups whose objects live on other threads too (the picture preloader, the
# movie's threads, the audio thread, curl transfers): each group's player runs in a child.
ALSOFT_DRIVERS=null TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded tests/support/run-with-xvfb.sh "$TSAN_BUILD/tests/qjplayer/qjplayer_tests" --gtest_brief=1 \
    --gtest_filter='GL/GLLifetimeTable.EveryHolderKeepsOrForgetsItsObject/pictures:GL/GLLifetimeTable.EveryHolderKeepsOrForgetsItsObject/sound_and_curl'
# The script editor in a window, its analysis thread running (Mesa's renderer is not instrumented).
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1 \
    threaded tests/support/run-with-xvfb.sh "$TSAN_BUILD/tests/guilib/guilib_tests" --gtest_filter='GLScriptEditor*' --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    threaded "$TSAN_BUILD/tests/graphicslib/graphicslib_tests" --gtest_filter='TPreloadedPicManager.*' --gtest_brief=1
QJ_SOUND_DEVICE=null TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded "$TSAN_BUILD/tests/mmedialib/mmedialib_device_tests" --gtest_filter='SoundSystemTest.*:BusListTest.*' --gtest_brief=1
# The diagnostics overlay's sound rows while the audio thread plays: the player library's sound
# program (its main opens the null device itself), only its threaded suite.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded "$TSAN_BUILD/tests/qjplayer/qjplayer_sound_tests" --gtest_filter='*Threads*' --gtest_brief=1
# The movie player's threads on OpenAL's null output: open, play to the end, pause and seek, draw,
# and 200 closes while the sound thread converts (the suites that count frames against the clock
# stay in the sanitizer tree). FFmpeg's own decoding threads hand frames over through atomics
# inside its uninstrumented libraries, which ThreadSanitizer cannot follow: only our code's
# accesses count.
ALSOFT_DRIVERS=null TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded "$TSAN_BUILD/tests/mmedialib/mmedialib_movie_tests" --gtest_brief=1 \
    --gtest_filter='MoviePlayer.*:-MoviePlayer.PollingModePresentsEveryFrameThenEnds:MoviePlayer.ALoopingMovieNeverEnds'
# Recording a movie from the game's frames and the wave output's sound (the recorder's threads).
QJ_SOUND_DEVICE=movie ALSOFT_DRIVERS=null TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded "$TSAN_BUILD/tests/mmedialib/mmedialib_device_tests" --gtest_filter='MovieRecording*' --gtest_brief=1
# The sample game in a window, played with its sound recorded and driven over the debugger link from
# a child process: the player's own threads together.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/mmedialib/tsan.supp \
    threaded tests/support/run-with-xvfb.sh "$TSAN_BUILD/tests/qjplayer/qjplayer_tests" --gtest_brief=1 \
    --gtest_filter='GLSamplePlaySound.*:GLDebugPortSampleGame.*'
# The script editor: its analysis thread, the script editing while the user types, the listeners
# that ask the script during an event and the font size changed while the script inserts.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    threaded "$TSAN_BUILD/tests/guilib/guilib_editor_tests" --gtest_filter='ScriptEditorTest.*' --gtest_brief=1
phase_done "thread sanitizer"

# Every libFuzzer target for a short, bounded time (built above).
tests/fuzz/run-fuzzers.sh 8
phase_done "fuzz targets"

# The optimised tree exactly as bench.sh configures it (run.sh's compiler and flags plus the
# benchmarks, one file at a time): built so that a warning only the optimiser sees stops CI too.
RELEASE_BUILD=build/bench
cmake -S . -B "$RELEASE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQJ_BUILD_BENCH=ON -DQJ_BUILD_TESTS=OFF >/dev/null
cmake --build "$RELEASE_BUILD" -j "$JOBS"
phase_done "optimised build"
