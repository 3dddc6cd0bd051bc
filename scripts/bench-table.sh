#!/usr/bin/env bash
# Runs every benchmark of a build under Wine and prints their rows as one table: our figure
# and the baseline's (each the median of the rounds, with min-max), the median of the rounds'
# ratios and the goal. The Wine environment (WINEPREFIX, DISPLAY, the deliverables and the
# simulated devices installed) is the caller's. Exits 1 only when a side of a row failed;
# figures that miss their goal are reported, not failed.
# Usage: scripts/bench-table.sh BIN_DIR [ROUNDS [RECORDING_SECONDS]]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
rounds=${2:-9}
seconds=${3:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Each program runs in the work folder, where the recording's file goes.
run() {
    local name=$1
    shift
    echo "[bench] $name $*" >&2
    if ! (cd "$work" && "$root/scripts/wine-run" "$bin/$name.exe" "$@") >"$work/$name.out" 2>"$work/$name.err"; then
        status=1
        echo "$name failed" >>"$work/notes"
    fi
}

run still_file_bench "$rounds"
run twain_transfer_bench "$rounds"
run thumbnail_bench "$rounds"
run frame_convert_bench "$rounds"
run startup_bench "$rounds"
run recording_bench "$rounds" "$seconds"
[ ! -f "$bin/mjpg_preview_bench.exe" ] || run mjpg_preview_bench "$rounds" "$seconds"

echo "| row | ours: median (min-max) | baseline: median (min-max) | ratio: median of the rounds' ratios (min-max) | goal | |"
echo "|---|---|---|---|---|---|"
for f in "$work"/*.out; do tr -d '\r' <"$f" | grep '^| '; done
for f in "$work"/*.out "$work"/*.err; do tr -d '\r' <"$f" | grep -v '^| ' | grep -v '^$' | sed "s#^#$(basename "$f"): #"; done
[ -f "$work/notes" ] && cat "$work/notes"
exit $status
