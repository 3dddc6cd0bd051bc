#!/usr/bin/env bash
# Builds both installer packages into build/dist/:
#   OrvantaCam-<version>-x86.msi  the 32-bit program and source
#   OrvantaCam-<version>-x64.msi  the 64-bit program and source, and the 32-bit source
# The version is the project version of CMakeLists.txt, as both builds saw it.
# Usage: scripts/package.sh [BUILD_ROOT]   (ORVANTA_MANUAL names another CameraEN.chm)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jobs=$(nproc)
fail() { echo "[package] $*" >&2; exit 1; }
command -v wixl >/dev/null || fail "wixl is missing: run scripts/setup.sh"

for target in win32 win64; do
    if [ ! -f "$build/$target/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build/$target" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$target.cmake" >/dev/null
    fi
    cmake --build "$build/$target" -j"$jobs" --target OrvantaCam camtwsrc >/dev/null ||
        fail "building $target failed (cmake --build $build/$target --target OrvantaCam camtwsrc)"
done
# The manual is built by the 64-bit build; a package is never made without it.
manual=${ORVANTA_MANUAL:-$build/win64/dist/CameraEN.chm}
if [ -z "${ORVANTA_MANUAL:-}" ] && cmake --build "$build/win64" --target help | grep -qx '\.\.\. manual'; then
    cmake --build "$build/win64" --target manual >/dev/null || fail "building the manual failed"
fi
[ -s "$manual" ] || fail "the manual $manual is missing (set ORVANTA_MANUAL to a CameraEN.chm)"

version_of() {
    sed -n 's/^#define ORVANTA_VERSION_TEXT "\(.*\)"$/\1/p' "$build/$1/generated/orvanta_version.h"
}
version=$(version_of win64)
[ -n "$version" ] && [ "$version" = "$(version_of win32)" ] ||
    fail "the two builds disagree on the version ('$(version_of win32)' and '$version'): configure them again"

dist=$build/dist
mkdir -p "$dist"
rm -f "$dist"/OrvantaCam-*.msi
for arch in x86 x64; do
    "$root/installer/make-package.sh" "$arch" "$version" "$build/win32/bin" "$build/win64/bin" "$manual" \
        "$dist/OrvantaCam-$version-$arch.msi"
done
