#!/usr/bin/env bash
# The benchmark command: builds what the benchmarks need (the 64-bit build, which runs here),
# prepares the Wine prefix with the simulated devices under a private Xvfb, and prints one table
# (scripts/bench-table.sh). A full run takes long: the recording rows alone run
# 2 sides x 2 formats x ROUNDS x SECONDS.
# Usage: scripts/bench.sh [ROUNDS [RECORDING_SECONDS]]   (defaults: 9 rounds, 30 s)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_BUILD:-$root/build}
target=win64
rounds=${1:-9}
seconds=${2:-30}

"$root/scripts/setup.sh" >/dev/null
log=$build/$target-bench-build.log
mkdir -p "$build"
if [ ! -f "$build/$target/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build/$target" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$target.cmake" >"$log" 2>&1 || { cat "$log"; exit 1; }
fi
echo "[bench] building the benchmarks and what they run"
if ! cmake --build "$build/$target" -j"$(nproc)" --target still_file_bench twain_transfer_bench thumbnail_bench \
        recording_bench mjpg_preview_bench startup_bench first_frame_program OrvantaCam simcam simcam-companion camtwsrc >"$log" 2>&1; then
    grep -E 'error|warning|Error' "$log" | head -60
    exit 1
fi

source "$root/scripts/wine-env.sh"
cleanup() { wineserver_stop; xvfb_stop; }
trap cleanup EXIT
xvfb_start
wine_env_setup "$build"
wineserver_warm
# The default camera and microphone, whatever device set a test left behind.
"$WINE" reg delete 'HKCU\Software\Orvanta\SimCam\Devices' /f >/dev/null 2>&1 || true
"$root/scripts/install-into-prefix.sh" "$build/$target/bin" "$target"
bash "$root/scripts/bench-table.sh" "$build/$target/bin" "$rounds" "$seconds"
