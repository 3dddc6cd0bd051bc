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

echo "[test] fuzzers of the readers of outside data (libFuzzer, 10 s each)"
"$root/scripts/fuzz.sh" 10 "$build/fuzz"

source "$root/scripts/wine-env.sh"
cleanup() { wineserver_stop; xvfb_stop; }
trap cleanup EXIT
xvfb_start
wine_env_setup "$build"
wineserver_warm
"$root/scripts/install-into-prefix.sh" "$build/win64/bin"

# Screenshots are kept as BMP by the tests; PNG copies are easier to look at.
keep_screenshots() {
    local f
    for f in "$build"/win64/artifacts/*.bmp; do
        [ -e "$f" ] && convert "$f" "${f%.bmp}.png" >/dev/null 2>&1 || true
    done
}
trap 'keep_screenshots; cleanup' EXIT

echo "[test] Windows tests under Wine"
ctest --test-dir "$build/win64" --output-on-failure --timeout 300 ${ORVANTA_CTEST_ARGS:-}
