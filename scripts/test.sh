#!/usr/bin/env bash
# The project's test command: installs what is missing, builds both targets, and runs
# the native imaging tests and every Windows test of both targets under Wine: the 32-bit
# build (the product) under 32-bit Wine, the 64-bit build under 64-bit Wine. A machine whose
# kernel cannot execute 32-bit programs runs the 64-bit suite alone and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_BUILD:-$root/build}

"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$build"

# The native tests and the fuzzers need no Wine: they run while the installer packages are made
# and the Wine prefix is prepared, and are waited for before the Wine tests start, whose timings
# (frames a second, dropped frames) want the processor to themselves.
native_log=$build/native-and-fuzz.log
(
    echo "[test] native imaging tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
    "$root/scripts/native-tests.sh" "$build/native"
    echo "[test] fuzzers of the readers of outside data (libFuzzer, 10 s each)"
    "$root/scripts/fuzz.sh" 10 "$build/fuzz"
) >"$native_log" 2>&1 &
native_pid=$!
echo "[test] native tests and fuzzers started (log: $native_log)"

echo "[test] installer packages"
"$root/scripts/package.sh" "$build"

source "$root/scripts/wine-env.sh"
cleanup() {
    kill "$native_pid" 2>/dev/null || true
    wine_slots_stop
    wineserver_stop
    xvfb_stop
}
trap cleanup EXIT
xvfb_start
wine_env_setup "$build"
wineserver_warm

targets=()
for target in ${ORVANTA_TARGETS:-win32 win64}; do
    if target_runs "$target"; then
        targets+=("$target")
    else
        echo "[test] $target tests not run: $(wine32_missing_reason)"
    fi
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "[test] no target can run here"
    exit 1
fi
for target in "${targets[@]}"; do
    "$root/scripts/install-into-prefix.sh" "$build/$target/bin" "$target"
done

# The tests run side by side, each in one of these Wine slots (copies of the prefix just
# prepared, each with its own X display); the copies need its registry written out first. One
# more test than slots runs at a time: the checks of files on the host need no slot.
jobs=${ORVANTA_TEST_JOBS:-3}
# CTest lists the tests of each program (running it under Wine) before it runs any, one program
# after the other; listed here side by side first, they leave CTest nothing to list.
for target in "${targets[@]}"; do
    find "$build/$target/tests" -name '*_include.cmake' -print0 |
        xargs -0 -P "$jobs" -I{} cmake -DINCLUDE_FILE={} -P "$root/cmake/list-gtests.cmake" >/dev/null 2>&1 || true
done
wineserver_stop
wine_slots_start "$build" "$jobs"

failed=()
native_ok=1
wait "$native_pid" || native_ok=0
cat "$native_log"
[ $native_ok -eq 1 ] || failed+=("native tests or fuzzers")

# Screenshots are kept as BMP by the tests; PNG copies are easier to look at.
keep_screenshots() {
    local f
    for f in "$build"/win32/artifacts/*.bmp "$build"/win64/artifacts/*.bmp; do
        [ -e "$f" ] && convert "$f" "${f%.bmp}.png" >/dev/null 2>&1 || true
    done
}
trap 'keep_screenshots; cleanup' EXIT

# One target after the other: both use the same slots, their simulated devices and profiles.
for target in "${targets[@]}"; do
    echo "[test] $target tests under Wine, $jobs side by side"
    ctest --test-dir "$build/$target" -j "$((jobs + 1))" --resource-spec-file "$build/wine-slots.json" \
        --output-on-failure --timeout 300 ${ORVANTA_CTEST_ARGS:-} ||
        failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "[test] failed: ${failed[*]}"
    exit 1
fi
