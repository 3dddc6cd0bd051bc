#!/usr/bin/env bash
# The project's run command: installs what is missing, builds, and runs OrvantaCam under
# Wine with the simulated devices. On a desktop it opens on your display and runs until
# you close it; without a display it runs under a private Xvfb for ORVANTA_RUN_SECONDS
# (default 10), saves a screenshot to build/run-screenshot.png and closes the program.
# Usage: scripts/run.sh [--64]   the 32-bit program (the product) by default, the 64-bit
# one with --64. Where 32-bit programs cannot run, it says so and runs the 64-bit one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_BUILD:-$root/build}
target=win32
case ${1:-} in
    "") ;;
    --64) target=win64 ;;
    --32) target=win32 ;;
    *) echo "usage: scripts/run.sh [--64]" >&2; exit 2 ;;
esac

"$root/scripts/setup.sh"
source "$root/scripts/wine-env.sh"
if [ "$target" = win32 ] && [ -n "$(wine32_missing_reason)" ]; then
    echo "[run] the 32-bit program cannot run: $(wine32_missing_reason); running the 64-bit one"
    target=win64
fi
# Only what runs: the program, its TWAIN source and the simulated devices (with the test-side
# TWAIN 2 manager).
"$root/scripts/build.sh" "$build" "$target" \
    --target OrvantaCam camtwsrc simcam simcam-companion simtwaindsm

headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    xvfb_start
fi
cleanup() { wineserver_stop; [ $headless -eq 0 ] || xvfb_stop; }
trap cleanup EXIT
wine_env_setup "$build"
program_path=$build/$target/bin/OrvantaCam.exe
# The tests leave their own device sets behind; a person gets the default camera and microphone.
"$WINE" reg delete 'HKCU\Software\Orvanta\SimCam\Devices' /f >/dev/null 2>&1 || true
"$root/scripts/install-into-prefix.sh" "$build/$target/bin" "$target"

if [ $headless -eq 0 ]; then
    echo "[run] $target OrvantaCam on $DISPLAY; close its window to end"
    "$WINE" "$program_path"
    exit 0
fi

echo "[run] no display: $target OrvantaCam under Xvfb for ${ORVANTA_RUN_SECONDS:-10} s"
"$WINE" "$program_path" &
program=$!
sleep "${ORVANTA_RUN_SECONDS:-10}"
import -display "$DISPLAY" -window root "$build/run-screenshot.png"
echo "[run] screenshot: $build/run-screenshot.png"
# Close it as a person would (Alt+F4 on the focused window); force it only if that fails.
xdotool key --clearmodifiers alt+F4 || true
for _ in $(seq 1 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$program" 2>/dev/null; then
    echo "[run] the program did not close; ending the Wine session"
fi
wait "$program" 2>/dev/null && echo "[run] OrvantaCam exited with code 0" || echo "[run] OrvantaCam exited with code $?"
