#!/usr/bin/env bash
# Builds imaging/ and avi/ with the host compiler under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs its tests. Usage: scripts/native-tests.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
log=$build.log
mkdir -p "$build"
source "$root/scripts/configure-build.sh"
configure_build "$root/tests/native" "$build" "$log"
cmake --build "$build" -j"$(nproc)" >"$log" 2>&1 || { grep -E 'error|warning' "$log" | head -40; exit 1; }
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 300
