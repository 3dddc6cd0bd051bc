#!/usr/bin/env bash
# Reads back the recordings of the resilience acceptance test with ffprobe and ffmpeg.
# Usage: tests/checks/check-resilient-recordings.sh FOLDER
# Each NAME.check in FOLDER names a file and what to check:
#   killed SECONDS DROPPED  the program was killed while recording: video and sound streams, at
#                   least SECONDS of each, every frame decodes without a word from ffmpeg, and the
#                   camera's stamped frame numbers follow one another but for the DROPPED frames
#                   the camera itself skipped (as the program showed them before the kill)
#   together        picture and sound last as long as each other, within one frame (1/30 s)
#   drift PERCENT   the picture lasts about PERCENT longer than the sound (half to one and a half)
set -uo pipefail
folder=${1:?folder}
check_name="check-resilient-recordings"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/failures.sh"
readonly height=480
# shellcheck source=tests/checks/avi-frame-numbers.sh
source "$(dirname "$0")/avi-frame-numbers.sh"

video_seconds() {  # FILE: the video's duration as the headers say (frames over the rate)
    ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$1" </dev/null
}
sound_seconds() {  # FILE: the PCM bytes of every sound packet read, over the bytes a second
    local format bytes
    format=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,bits_per_sample \
        -of csv=p=0 "$1" </dev/null)
    [ -n "$format" ] || return 0
    bytes=$(ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 "$1" </dev/null |
        awk '{ n += $1 } END { printf "%d", n }')
    IFS=, read -r rate channels bits <<<"$format"
    awk -v b="$bytes" -v r="$rate" -v c="$channels" -v s="$bits" 'BEGIN { if (r * c * s > 0) printf "%.3f", b / (r * c * s / 8) }'
}

checked=0
for check in "$folder"/*.check; do
    [ -e "$check" ] || continue
    file=${check%.check}
    name=$(basename "$file")
    checked=$((checked + 1))
    read -r kind value dropped <"$check"
    [ -f "$file" ] || { fail "$name: missing"; continue; }
    video=$(video_seconds "$file")
    sound=$(sound_seconds "$file")
    [ -n "$video" ] && [ "$video" != N/A ] || { fail "$name: ffprobe finds no video stream"; continue; }
    [ -n "$sound" ] && [ "$sound" != N/A ] || { fail "$name: ffprobe finds no sound stream"; continue; }
    case $kind in
    killed)
        awk -v v="$video" -v a="$sound" -v s="$value" 'BEGIN { exit !(v >= s && a >= s) }' ||
            fail "$name: ${video} s of video and ${sound} s of sound, expected at least $value s of each"
        errors=$(ffmpeg -nostdin -v error -i "$file" -f null - 2>&1)
        [ -z "$errors" ] || fail "$name: ffmpeg reports: $(head -c 400 <<<"$errors")"
        mapfile -t numbers < <(frame_numbers "$file")
        [ "${#numbers[@]}" -gt 0 ] || fail "$name: no frame decoded"
        missing=0
        for ((i = 1; i < ${#numbers[@]}; i++)); do
            case ${numbers[i]} in '' | *[!0-9]*) fail "$name: frame $i carries no number"; break ;; esac
            if [ "${numbers[i]}" -le "${numbers[i - 1]}" ]; then
                fail "$name: frame $i is number ${numbers[i]} after ${numbers[i - 1]}"
                break
            fi
            missing=$((missing + numbers[i] - numbers[i - 1] - 1))
        done
        [ "$missing" -le "${dropped:-0}" ] || fail "$name: $missing frame numbers missing, the camera dropped ${dropped:-0}"
        echo "[check-resilient-recordings] $name: ${video} s of video, ${sound} s of sound, frames ${numbers[0]:-?}..${numbers[${#numbers[@]} - 1]:-?}"
        ;;
    together)
        awk -v v="$video" -v a="$sound" 'BEGIN { d = v - a; if (d < 0) d = -d; exit !(d <= 1 / 30) }' ||
            fail "$name: ${video} s of video against ${sound} s of sound, more than a frame apart"
        echo "[check-resilient-recordings] $name: ${video} s of video, ${sound} s of sound"
        ;;
    drift)
        awk -v v="$video" -v a="$sound" -v p="$value" 'BEGIN { want = a * p / 100; d = v - a; exit !(d >= want / 2 && d <= want * 1.5) }' ||
            fail "$name: ${video} s of video against ${sound} s of sound, expected about $value % more video"
        echo "[check-resilient-recordings] $name: ${video} s of video, ${sound} s of sound"
        ;;
    *) fail "$name: unknown check '$kind'" ;;
    esac
done
echo "[check-resilient-recordings] $checked files checked, $failures failures"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
