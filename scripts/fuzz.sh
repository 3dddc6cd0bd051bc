#!/usr/bin/env bash
# Builds the libFuzzer fuzzers of imaging/ (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each from its seed corpus for a bounded time. A crash fails the run and leaves its
# input in BUILD_DIR/crashes/<fuzzer>/.
# Usage: scripts/fuzz.sh [SECONDS_PER_FUZZER (default 10)] [BUILD_DIR (default build/fuzz)] [FUZZER...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build=${2:-$root/build/fuzz}
shift $(( $# > 2 ? 2 : $# ))
log=$build.log
mkdir -p "$build"
source "$root/scripts/configure-build.sh"
CXX=clang++ configure_build "$root/fuzz" "$build" "$log" -DCMAKE_BUILD_TYPE=
cmake --build "$build" -j"$(nproc)" >"$log" 2>&1 || { grep -E 'error|warning' "$log" | head -40; exit 1; }

fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
    for dir in "$root"/fuzz/corpus/*/; do fuzzers+=("$(basename "$dir")"); done
fi
# One fuzzer a processor at a time: each keeps its full time.
run_fuzzer() {
    local name=$1 exe=$build/${1}_fuzzer
    [ -x "$exe" ] || { echo "[fuzz] no fuzzer $name" >&2; return 1; }
    # New inputs go to a work corpus in the build folder; the committed seeds stay as they are.
    local work=$build/corpus/$name crashes=$build/crashes/$name
    mkdir -p "$work" "$crashes"
    echo "[fuzz] $name for ${seconds}s"
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="$crashes/" "$work" "$root/fuzz/corpus/$name" >"$build/$name.log" 2>&1; then
        echo "[fuzz] $name FAILED (log: $build/$name.log, inputs: $crashes)" >&2
        grep -E 'ERROR|SUMMARY|Test unit written' "$build/$name.log" | head -20 >&2
        return 1
    fi
    grep -E '^stat::number_of_executed_units' "$build/$name.log" | sed "s/^/[fuzz] $name /"
}
failed=0
running=0
for name in "${fuzzers[@]}"; do
    if [ "$running" -ge "$(nproc)" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    run_fuzzer "$name" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit $failed
