#!/usr/bin/env bash
# Puts the 64-bit deliverables where Wine finds them. Usage: install-into-prefix.sh BIN_DIR
# Wine's source manager loads exactly twain_64\sane.ds, so the source goes there.
set -euo pipefail
bin=$1
twain="$WINEPREFIX/drive_c/windows/twain_64"
mkdir -p "$twain"
cp -f "$bin/camtwsrc.ds" "$twain/sane.ds"
