#!/usr/bin/env bash
# Builds the Windows targets (win32 is compiled and linked only where 32-bit programs cannot
# run; win64 is also run). With no targets named, everything of both: programs, simulated
# devices, tests and benchmarks.
# Usage: scripts/build.sh [BUILD_ROOT] [win32|win64 ...] [--target CMAKE_TARGET ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [[ $1 != win* && $1 != --* ]]; then build=$1; shift; fi
platforms=()
targets=()
while [ $# -gt 0 ]; do
    case $1 in
        win32 | win64) platforms+=("$1") ;;
        --target)
            while [ $# -gt 1 ] && [[ $2 != --* && $2 != win32 && $2 != win64 ]]; do targets+=("$2"); shift; done ;;
        *) echo "usage: scripts/build.sh [BUILD_ROOT] [win32|win64 ...] [--target CMAKE_TARGET ...]" >&2; exit 2 ;;
    esac
    shift
done
[ ${#platforms[@]} -gt 0 ] || platforms=(win32 win64)
jobs=$(nproc)
build_args=()
[ ${#targets[@]} -eq 0 ] || build_args=(--target "${targets[@]}")
source "$root/scripts/configure-build.sh"
"$root/scripts/check-bounded-copies.sh"
for target in "${platforms[@]}"; do
    echo "[build] $target${targets[*]:+ (${targets[*]})}"
    log=$build/$target-build.log
    mkdir -p "$build"
    configure_build "$root" "$build/$target" "$log" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$target.cmake"
    if ! cmake --build "$build/$target" -j"$jobs" "${build_args[@]}" >"$log" 2>&1; then
        grep -E 'error|warning|Error' "$log" | head -60
        echo "[build] $target failed (full log: $log)" >&2
        exit 1
    fi
    [ -f "$build/$target/bin/camtwsrc.ds" ] || continue
    # The source manager finds the source by one undecorated export and nothing else.
    triple=$([ "$target" = win32 ] && echo i686 || echo x86_64)-w64-mingw32
    exports=$("$triple-objdump" -p "$build/$target/bin/camtwsrc.ds" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk 'NR>1 && NF>=3 {print $NF}')
    if [ "$exports" != "DS_Entry" ]; then
        echo "[build] $target camtwsrc.ds must export exactly DS_Entry, found: ${exports:-nothing}" >&2
        exit 1
    fi
done
