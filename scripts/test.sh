#!/usr/bin/env bash
# The project's test command: installs what is missing, builds both targets, and runs
# the native imaging tests and every Windows test under Wine (64-bit build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_BUILD:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build"

echo "[test] native imaging tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
"$root/scripts/native-tests.sh" "$build/native"

source "$root/scripts/wine-env.sh"
cleanup() { wineserver_stop; xvfb_stop; }
trap cleanup EXIT
xvfb_start
wine_env_setup "$build"
wineserver_warm
"$root/scripts/install-into-prefix.sh" "$build/win64/bin"

echo "[test] Windows tests under Wine"
ctest --test-dir "$build/win64" --output-on-failure --timeout 300 ${ORVANTA_CTEST_ARGS:-}
