#!/usr/bin/env bash
# Reads back the AVI files that the recording test wrote, with tools that share no code with
# the program: ffprobe for the streams and ffmpeg to decode every frame's stamped number.
# Usage: tests/checks/check-recording-files.sh FOLDER   (FOLDER holds the files and manifest.txt)
# manifest.txt: one line per file: NAME RUN_MS DELIVERED DROPPED [RATE CHANNELS BITS]
#   RUN_MS     how long the graph ran (Run to Stop, in milliseconds)
#   DELIVERED  frames the simulated camera delivered in that time
#   DROPPED    frames the camera itself dropped in that time (it had no buffer: a busy machine);
#              their numbers are missing from the file, and only theirs
#   RATE CHANNELS BITS  the microphone's PCM format when the file has sound (0 0 0: no sound);
#              the sound then lasts as long as the video, within 10%
# or, for a file written from synthetic samples: NAME synthetic FRAMES SOUND_BYTES
#   FRAMES     640x480 frames at 30 per second; SOUND_BYTES of 44.1 kHz 16-bit stereo PCM
set -uo pipefail
folder=${1:?folder}
manifest=$folder/manifest.txt
check_name="check-recording-files"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/failures.sh"

readonly width=640 height=480 fps=30
# The platform's stream time starts about 200 ms after Run: no frame is taken before that.
readonly start_lag_ms=200

[ -s "$manifest" ] || { echo "[check-recording-files] no manifest in $folder" >&2; exit 1; }

# frame_numbers FILE: the numbers the simulated camera stamped into each frame.
# shellcheck source=tests/checks/avi-frame-numbers.sh
source "$(dirname "$0")/avi-frame-numbers.sh"

# The bytes of the sound packets ffprobe reads from the file (the whole file is read).
sound_bytes() {
    ffprobe -v error -select_streams a:0 -show_entries packet=size -of csv=p=0 "$1" </dev/null |
        awk '{ n += $1 } END { printf "%d\n", n }'
}

# A synthetic file: every frame and every sound byte is found by reading it whole.
check_synthetic() {
    local name=$1 file=$2 frames=$3 bytes=$4 info before=$failures
    info=$(ffprobe -v error -count_packets -show_entries stream=codec_type,codec_name,width,height,nb_read_packets,sample_rate,channels \
        -of compact=p=0:nk=0 "$file" 2>&1 </dev/null) || { fail "$name: ffprobe cannot read it: $info"; return; }
    grep -q "^codec_name=rawvideo|codec_type=video|width=$width|height=$height|.*nb_read_packets=$frames\$" <<<"$info" ||
        fail "$name: expected $frames frames of ${width}x${height}: $info"
    grep -q "^codec_name=pcm_s16le|codec_type=audio|.*sample_rate=44100|channels=2|" <<<"$info" ||
        fail "$name: expected 44.1 kHz 16-bit stereo sound: $info"
    local got
    got=$(sound_bytes "$file")
    [ "$got" = "$bytes" ] || fail "$name: $got bytes of sound read, $bytes written"
    [ "$failures" -eq "$before" ] && echo "[check-recording-files] $name: $(stat -L -c %s "$file") bytes, $frames frames, $got bytes of sound read back"
}

checked=0
while read -r name run_ms delivered dropped rate channels bits; do
    [ -n "${name:-}" ] || continue
    file=$folder/$name
    checked=$((checked + 1))
    [ -f "$file" ] || { fail "$name: missing"; continue; }
    if [ "$run_ms" = synthetic ]; then
        check_synthetic "$name" "$file" "$delivered" "$dropped"
        continue
    fi
    rate=${rate:-0} channels=${channels:-0} bits=${bits:-0}

    streams=$(ffprobe -v error -count_frames -show_entries stream=codec_type,width,height,nb_read_frames \
        -of csv=p=0 "$file" 2>&1 </dev/null) || { fail "$name: ffprobe cannot read it: $streams"; continue; }
    video=$(grep -c '^video' <<<"$streams")
    [ "$video" -eq 1 ] || fail "$name: $video video streams (ffprobe: $streams)"
    line=$(grep -m1 '^video' <<<"$streams")
    IFS=, read -r _ w h frames <<<"$line"
    [ "${w:-}x${h:-}" = "${width}x${height}" ] || fail "$name: video is ${w:-?}x${h:-?}, expected ${width}x${height}"
    sound=$(grep -c '^audio' <<<"$streams")
    others=$(grep -vc '^\(video\|audio\)' <<<"$streams")
    [ "$others" -eq 0 ] || fail "$name: streams other than video and sound: $streams"
    if [ "$rate" -eq 0 ]; then
        [ "$sound" -eq 0 ] || fail "$name: sound in a file recorded without it: $streams"
    elif [ "$sound" -ne 1 ]; then
        fail "$name: $sound sound streams, expected one (ffprobe: $streams)"
    else
        # The microphone's PCM format, lasting as long as the video within 10%.
        audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels \
            -of csv=p=0 "$file" 2>&1 </dev/null)
        [ "$audio" = "pcm_s${bits}le,$rate,$channels" ] ||
            fail "$name: sound is $audio, the microphone delivers pcm_s${bits}le,$rate,$channels"
        video_seconds=$(ffprobe -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 "$file" </dev/null)
        bytes=$(sound_bytes "$file")
        sound_seconds=$(awk -v b="$bytes" -v r="$rate" -v c="$channels" -v s="$bits" 'BEGIN { printf "%.3f", b / (r * c * s / 8) }')
        awk -v a="$sound_seconds" -v v="${video_seconds:-0}" 'BEGIN { exit !(v > 0 && a >= v * 0.9 && a <= v * 1.1) }' ||
            fail "$name: ${sound_seconds} s of sound against ${video_seconds:-?} s of video"
        echo "[check-recording-files] $name: sound $audio, ${sound_seconds} s of sound, ${video_seconds} s of video"
    fi

    # As many frames as the running time holds at 30 per second, within 5%, counting those the
    # camera dropped.
    frames=${frames:-0}
    awk -v f="$((frames + dropped))" -v ms="$run_ms" -v lag="$start_lag_ms" -v fps="$fps" 'BEGIN {
        want = (ms - lag) * fps / 1000
        exit !(want > 0 && f >= want * 0.95 && f <= want * 1.05)
    }' || fail "$name: $frames frames and $dropped dropped for ${run_ms} ms of running (expected $(( (run_ms - start_lag_ms) * fps / 1000 )) within 5%)"
    # Every frame the camera delivered is in the file; the one in flight at Stop may be missing.
    if [ "$frames" -gt "$delivered" ] || [ "$frames" -lt $((delivered - 1)) ]; then
        fail "$name: $frames frames in the file, the camera delivered $delivered ($dropped dropped)"
    fi

    # The stamped numbers rise: nothing doubled or out of order, and no number missing but those
    # of the frames the camera dropped.
    mapfile -t numbers < <(frame_numbers "$file")
    [ "${#numbers[@]}" -eq "$frames" ] || fail "$name: ffmpeg decoded ${#numbers[@]} frames, ffprobe counted $frames"
    bad=0
    missing=0
    for ((i = 0; i < ${#numbers[@]}; i++)); do
        case ${numbers[i]} in
        '' | *[!0-9]*) fail "$name: frame $i carries no frame number (${numbers[i]})"; bad=1; break ;;
        esac
        if [ "$i" -gt 0 ]; then
            if [ "${numbers[i]}" -le "${numbers[i - 1]}" ]; then
                fail "$name: frame $i is number ${numbers[i]} after ${numbers[i - 1]}"
                bad=1
                break
            fi
            missing=$((missing + numbers[i] - numbers[i - 1] - 1))
        fi
    done
    if [ "$bad" -eq 0 ] && [ "$missing" -gt "$dropped" ]; then
        fail "$name: $missing frame numbers missing, the camera dropped $dropped"
        bad=1
    fi
    [ "$bad" -eq 0 ] && [ "${#numbers[@]}" -gt 0 ] &&
        echo "[check-recording-files] $name: $frames frames of ${width}x${height}, numbers ${numbers[0]}..${numbers[${#numbers[@]} - 1]} ($dropped dropped by the camera), ${run_ms} ms"
done <"$manifest"

echo "[check-recording-files] $checked files checked, $failures failures"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
