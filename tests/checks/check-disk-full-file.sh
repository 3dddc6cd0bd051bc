#!/usr/bin/env bash
# Reads back the recording that filled its disk, with tools that share no code with the
# program: it must open, hold no more video frames than the recording took in and not many
# fewer (what came after the multiplexer's last refresh may be missing), and every frame must
# decode (ffmpeg -v error prints nothing).
# Usage: tests/checks/check-disk-full-file.sh FOLDER   (FOLDER/manifest.txt: NAME FRAMES_TAKEN)
# Exits 77 (skipped) when the recording was skipped.
set -uo pipefail
folder=${1:?folder}
say() { echo "[check-disk-full] $*"; }
# A refresh at least once a second at 30 frames a second, and the frames in flight at the failure.
readonly slack=60

if [ -f "$folder/SKIPPED" ]; then
    say "SKIPPED: $(cat "$folder/SKIPPED")"
    exit 77
fi
[ -s "$folder/manifest.txt" ] || { say "FAIL no manifest in $folder"; exit 1; }
# Written on Windows: the line ends with a carriage return.
read -r name taken < <(tr -d '\r' <"$folder/manifest.txt")
case ${taken:-} in
'' | *[!0-9]*) say "FAIL unreadable manifest: $(cat "$folder/manifest.txt")"; exit 1 ;;
esac
file=$folder/$name
[ -s "$file" ] || { say "FAIL $name: missing or empty"; exit 1; }
check_name="check-disk-full"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/failures.sh"

frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$file" 2>&1 </dev/null)
case $frames in
'' | *[!0-9]*) fail "$name: ffprobe cannot count its frames: $frames"; frames=0 ;;
esac
if [ "$frames" -le 0 ] || [ "$frames" -gt "$taken" ] || [ "$frames" -lt $((taken - slack)) ]; then
    fail "$name: $frames video frames in the file, the recording took in $taken (at most $slack may be missing)"
fi
errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1)
[ -z "$errors" ] || fail "$name: ffmpeg finds errors: $(head -5 <<<"$errors")"
sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_type -of csv=p=0 "$file" 2>&1 </dev/null)
[ "$sound" = audio ] || fail "$name: no sound stream: $sound"
[ "$failures" -eq 0 ] && say "$name: $(stat -c %s "$file") bytes, $frames of $taken frames, every frame decodes"
[ "$failures" -eq 0 ]
