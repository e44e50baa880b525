#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks optimised (Release, in
# build/bench) and runs every benchmark executable. Each operation is timed
# beside a baseline measured in the same run; the table at the end gives the
# ratio and the target. Arguments go to every executable, for example
# ./bench.sh --benchmark_filter=utf or ./bench.sh --benchmark_repetitions=5
set -euo pipefail
cd "$(dirname "$0")"
source tools/ccache-env.sh
./tools/install-deps.sh

BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQJ_BUILD_BENCH=ON -DQJ_BUILD_TESTS=OFF >/dev/null
# Keep going past a target that fails to build: the benchmarks that did build still run.
build_failed=0
cmake --build "$BUILD" -j "$(nproc)" -- -k 0 || build_failed=1
if [ $build_failed -ne 0 ]; then
    echo "Some targets failed to build (see above); running the benchmark executables that exist."
fi

OUTPUT="$BUILD/bench-output.txt"
ROWS=$(mktemp)
NOTES=$(mktemp)
trap 'rm -f "$ROWS" "$NOTES"' EXIT
: >"$OUTPUT"

status=$build_failed
for exe in "$BUILD"/bench/*; do
    [ -f "$exe" ] && [ -x "$exe" ] || continue
    name=$(basename "$exe")
    echo "Running $name ..."
    before=$(wc -l <"$ROWS")
    echo "===== $name" >>"$OUTPUT"
    if ! QJ_BENCH_ROWS="$ROWS" QJ_BENCH_NOTES="$NOTES" "$exe" "$@" >>"$OUTPUT" 2>&1; then
        echo "$name failed; its output is in $OUTPUT"
        status=1
    elif [ "$(wc -l <"$ROWS")" -eq "$before" ]; then
        # An executable without a ratio table: show what it printed.
        sed -n "/^===== $name\$/,\$p" "$OUTPUT" | tail -n +2
    fi
done

echo
echo "Each time is the fastest of the repetitions; ratios compare with the baseline of the same run."
echo "Absolute times depend on the machine and its load; the ratios are what carry over."
echo "The log benchmark sends the log's standard output to /dev/null while it runs."
echo
echo "| operation | workload | time | baseline | baseline time | ratio | target | met | notes |"
echo "|---|---|---|---|---|---|---|---|---|"
cat "$ROWS"
if [ -s "$NOTES" ]; then
    echo
    cat "$NOTES"
fi
echo
echo "Full benchmark output: $OUTPUT"
exit $status
