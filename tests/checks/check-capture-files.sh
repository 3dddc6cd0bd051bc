#!/usr/bin/env bash
# Reads back the AVI files that the recording tests wrote, with ffprobe (which shares no code
# with the program or the platform's multiplexer).
# Usage: tests/checks/check-capture-files.sh FOLDER   (FOLDER holds the files and their manifests)
# Each NAME.manifest there (a test rewrites its own on every run) holds one line per file:
#   NAME WIDTH HEIGHT FPS FRAMES SECONDS AUDIO STATUS_FRAMES [FRAMES_PCT [CODEC]]
# FRAMES and SECONDS are what the recording should hold (frames within FRAMES_PCT %, 5 when not
# given; duration within 10 %), FPS the frame rate the video stream must declare (within 1 %, 5 % with sound), AUDIO 1 when an audio stream must be
# there (0: none), STATUS_FRAMES the count of the program's final status line (-1: not known),
# which must match the frames in the file, CODEC the video stream's tag when given (a compressed
# recording; ffmpeg must then also decode every frame without an error).
set -uo pipefail
folder=${1:?folder}
check_name="check-capture-files"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/failures.sh"
within() { awk -v a="$1" -v b="$2" -v pct="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= b * pct / 100) }'; }

shopt -s nullglob
manifests=("$folder"/*.manifest)
[ ${#manifests[@]} -gt 0 ] || { echo "[check-capture-files] no manifest in $folder" >&2; exit 1; }
command -v ffprobe >/dev/null || { echo "[check-capture-files] ffprobe is missing" >&2; exit 1; }

checked=0
while read -r name width height fps frames seconds audio status frames_pct codec; do
    [ -n "${name:-}" ] || continue
    file=$folder/$name
    checked=$((checked + 1))
    [ -f "$file" ] || { fail "$name: missing"; continue; }
    types=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$file" 2>&1) ||
        { fail "$name: ffprobe cannot read it: $types"; continue; }
    videos=$(grep -c '^video' <<<"$types")
    audios=$(grep -c '^audio' <<<"$types")
    [ "$videos" -eq 1 ] || fail "$name: $videos video streams"
    [ "$audios" -eq "$audio" ] || fail "$name: $audios audio streams, expected $audio"

    info=$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=width,height,r_frame_rate,nb_read_frames -of default=noprint_wrappers=1 "$file")
    got_width=$(sed -n 's/^width=//p' <<<"$info")
    got_height=$(sed -n 's/^height=//p' <<<"$info")
    got_rate=$(sed -n 's/^r_frame_rate=//p' <<<"$info")
    got_frames=$(sed -n 's/^nb_read_frames=//p' <<<"$info")
    [ "$got_width x $got_height" = "$width x $height" ] ||
        fail "$name: video is ${got_width:-?} x ${got_height:-?}, expected $width x $height"
    rate=$(awk -v r="${got_rate:-0/1}" 'BEGIN { split(r, p, "/"); if (p[2] == 0) print 0; else printf "%.3f", p[1] / p[2] }')
    # With sound the program's master stream is the sound: the declared rate then follows the
    # sound's clock (frames over the sound's length), which differs from the nominal rate by the
    # few frames' worth the sound starts late or ends early in a short recording.
    rate_pct=$([ "$audio" -eq 1 ] && echo 5 || echo 1)
    within "$rate" "$fps" "$rate_pct" || fail "$name: frame rate $got_rate, expected $fps ($rate_pct %)"
    if [[ ! "${got_frames:-}" =~ ^[0-9]+$ ]]; then
        fail "$name: no frame count"
        continue
    fi
    frames_pct=${frames_pct:-5}
    within "$got_frames" "$frames" "$frames_pct" || fail "$name: $got_frames video frames, expected $frames ($frames_pct %)"
    if [ "$status" -ge 0 ]; then
        # The frame in flight when the graph stops may be counted on one side only.
        diff=$((got_frames - status))
        [ "${diff#-}" -le 2 ] || fail "$name: $got_frames frames in the file, the status line said $status"
    fi
    if [ -n "${codec:-}" ]; then
        tag=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of csv=p=0 "$file")
        [ "$tag" = "$codec" ] || fail "$name: video tagged ${tag:-?}, expected $codec"
        decode=$(ffmpeg -nostdin -v error -i "$file" -map 0:v:0 -f null - 2>&1) || fail "$name: ffmpeg cannot decode it"
        [ -z "$decode" ] || fail "$name: decoding reports: $(head -3 <<<"$decode")"
    fi
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
    within "${duration:-0}" "$seconds" 10 || fail "$name: lasts ${duration:-?} s, expected $seconds s (10 %)"
    echo "[check-capture-files] $name: ${got_width}x${got_height} $got_rate fps, $got_frames frames," \
        "${duration} s, $audios audio stream(s)"
done < <(cat "${manifests[@]}" | tr -d '\r')

echo "[check-capture-files] $checked files checked, $failures failures"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
