#!/usr/bin/env bash
# Builds one OrvantaCam package with wixl.
# Usage: make-package.sh x86|x64 VERSION WIN32_BIN WIN64_BIN MANUAL OUT.msi
#   x86: the 32-bit program and source (from WIN32_BIN); WIN64_BIN is not used.
#   x64: the 64-bit program and source (from WIN64_BIN) and the 32-bit source (from WIN32_BIN).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
arch=${1:?x86 or x64} version=${2:?version} win32=${3:?32-bit bin folder} win64=${4:?64-bit bin folder}
manual=${5:?CameraEN.chm} out=${6:?output .msi}
fail() { echo "[package] $*" >&2; exit 1; }
# A package without the manual would install a Help command that opens nothing.
[ -s "$manual" ] || fail "the manual $manual is missing: build it first (target 'manual'), or set ORVANTA_MANUAL"
mkdir -p "$(dirname "$out")"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "version '$version' is not MAJOR.MINOR.PATCH"
case $arch in
    x86) app=$win32 ;;
    x64) app=$win64 ;;
    *) fail "architecture must be x86 or x64, not '$arch'" ;;
esac
# wixl takes the files by names relative to where it runs: they are staged beside the package.
stage=$out.files
rm -rf "$stage"
mkdir -p "$stage/app" "$stage/source32"
stage_file() { [ -s "$1" ] || fail "$1 is missing: build it first"; cp -f "$1" "$stage/$2"; }
stage_file "$app/OrvantaCam.exe" app/OrvantaCam.exe
stage_file "$win32/camtwsrc.ds" source32/camtwsrc.ds
if [ "$arch" = x64 ]; then
    mkdir -p "$stage/source64"
    stage_file "$win64/camtwsrc.ds" source64/camtwsrc.ds
fi
stage_file "$manual" CameraEN.chm
stage_file "$here/../resources/orvantacam.ico" orvantacam.ico
out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$stage" && wixl -a "$arch" -D "Arch=$arch" -D "Version=$version" -o "$out_abs" "$here/orvantacam.wxs")
rm -rf "$stage"
echo "[package] $out"
