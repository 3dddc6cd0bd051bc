#!/usr/bin/env bash
# Builds both installer packages into build/dist/:
#   OrvantaCam-<version>-x86.msi  the 32-bit program and source
#   OrvantaCam-<version>-x64.msi  the 64-bit program and source, and the 32-bit source
# The version is the project version of CMakeLists.txt, as both builds saw it.
# Usage: scripts/package.sh [BUILD_ROOT]   (ORVANTA_MANUAL names another CameraEN.chm)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
fail() { echo "[package] $*" >&2; exit 1; }
command -v wixl >/dev/null || fail "wixl is missing: run scripts/setup.sh"

# The programs and sources of both targets, and the manual (built by the 64-bit build).
"$root/scripts/build.sh" "$build" win32 win64 --target OrvantaCam camtwsrc manual >/dev/null ||
    fail "building the programs, sources or manual failed (see $build/win32-build.log and $build/win64-build.log)"
manual=${ORVANTA_MANUAL:-$build/win64/dist/CameraEN.chm}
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
