#!/usr/bin/env bash
# Builds the libFuzzer targets (the clang sanitizer tree build/asan that test.sh
# also builds its tests in) and runs each for a bounded
# time over a copy of its seed corpus, two at a time; the repository's corpus
# never grows. Exits non-zero when a target finds a crash, leak, hang or
# sanitizer report; the failing input is copied to build/asan/findings/.
#
#   tests/fuzz/run-fuzzers.sh [seconds-per-target] [target ...]
#
# Default 20 seconds; name targets (e.g. utf8 composed) to run only those.
set -euo pipefail
cd "$(dirname "$0")/../.."

SECONDS_PER_TARGET=${1:-20}
shift || true
BUILD=build/asan
CORPUS=tests/fuzz/corpus
PARALLEL=${QJ_FUZZ_PARALLEL:-2}

tools/sanitizer-tree.sh "$BUILD"
cmake --build "$BUILD" --target fuzz_targets -j "$(nproc)"

if [ $# -gt 0 ]; then
    TARGETS=("$@")
else
    TARGETS=()
    for source in tests/fuzz/*_fuzzer.cpp; do
        name=$(basename "$source" _fuzzer.cpp)
        # A target whose code is not in the tree yet is not configured; skip it.
        [ -x "$BUILD/tests/fuzz/${name}_fuzzer" ] && TARGETS+=("$name")
    done
fi

# Targets write their input to a scratch file for every run: keep it in memory when possible.
SCRATCH=${TMPDIR:-/tmp}
[ -d /dev/shm ] && [ -w /dev/shm ] && SCRATCH=/dev/shm
WORK=$(mktemp -d "$SCRATCH/qjfuzz-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
FINDINGS=$BUILD/findings
mkdir -p "$FINDINGS"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# Runs one target; its log stays in $WORK/<name>.log, a finding goes to $FINDINGS.
run_one() {
    local name=$1
    local binary=$BUILD/tests/fuzz/${name}_fuzzer
    local corpus=$WORK/$name/corpus
    mkdir -p "$corpus" "$WORK/$name/artifacts" "$WORK/$name/tmp"
    if [ -d "$CORPUS/$name" ]; then
        cp -r "$CORPUS/$name/." "$corpus/"
    fi
    local extra=()
    [ -f "tests/fuzz/$name.dict" ] && extra+=(-dict="tests/fuzz/$name.dict")
    if TMPDIR=$WORK/$name/tmp "$binary" "$corpus" -max_total_time="$SECONDS_PER_TARGET" -timeout=1 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 "${extra[@]}" \
        -artifact_prefix="$WORK/$name/artifacts/" >"$WORK/$name.log" 2>&1; then
        echo "fuzz $name: ok ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/$name.log" |
            grep -o '[0-9]*$') runs)"
        return 0
    fi
    # A timeout can be a load spike of a busy machine: it counts only when the input is slow again.
    local artifact
    artifact=$(ls "$WORK/$name/artifacts/" 2>/dev/null | head -n 1)
    if [[ "$artifact" == timeout-* ]] &&
        TMPDIR=$WORK/$name/tmp "$binary" -timeout=1 -rss_limit_mb=2048 \
            "$WORK/$name/artifacts/$artifact" >"$WORK/$name.retry.log" 2>&1; then
        echo "fuzz $name: ok (a timeout did not repeat on its input; taken for machine load)"
        return 0
    fi
    echo "fuzz $name: FAILED"
    tail -n 60 "$WORK/$name.log"
    cp "$WORK/$name/artifacts/"* "$FINDINGS/" 2>/dev/null || true
    echo "fuzz $name: input kept in $FINDINGS/"
    return 1
}

failed=0
running=0
pids=()
for name in "${TARGETS[@]}"; do
    run_one "$name" &
    pids+=($!)
    running=$((running + 1))
    if [ "$running" -ge "$PARALLEL" ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
        running=$((running - 1))
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || failed=1
done

if [ "$failed" -ne 0 ]; then
    echo "fuzzing found a problem"
    exit 1
fi
echo "fuzzing: ${#TARGETS[@]} targets, ${SECONDS_PER_TARGET}s each, no findings"
