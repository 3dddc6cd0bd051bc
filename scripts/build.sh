#!/usr/bin/env bash
# Builds both Windows targets (win32 is compiled and linked only; win64 is also run).
# Usage: scripts/build.sh [BUILD_ROOT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jobs=$(nproc)
"$root/scripts/check-bounded-copies.sh"
for target in win32 win64; do
    echo "[build] $target"
    log=$build/$target-build.log
    mkdir -p "$build"
    if [ ! -f "$build/$target/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build/$target" \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$target.cmake" >"$log" 2>&1 || { cat "$log"; exit 1; }
    fi
    if ! cmake --build "$build/$target" -j"$jobs" >"$log" 2>&1; then
        grep -E 'error|warning|Error' "$log" | head -60
        echo "[build] $target failed (full log: $log)" >&2
        exit 1
    fi
    # The source manager finds the source by one undecorated export and nothing else.
    triple=$([ "$target" = win32 ] && echo i686 || echo x86_64)-w64-mingw32
    exports=$("$triple-objdump" -p "$build/$target/bin/camtwsrc.ds" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR>1 && NF>=3 {print $NF}')
    if [ "$exports" != "DS_Entry" ]; then
        echo "[build] $target camtwsrc.ds must export exactly DS_Entry, found: ${exports:-nothing}" >&2
        exit 1
    fi
done
