#!/usr/bin/env bash
# Reads back the still files that the stills acceptance test wrote, with tools that share
# no code with the program: identify (ImageMagick) and djpeg (libjpeg-turbo's own tool).
# Usage: tests/checks/check-still-files.sh FOLDER   (FOLDER holds the files and manifest.txt)
# manifest.txt: one line per file: NAME WIDTH HEIGHT FRAME_NUMBER
set -uo pipefail
folder=${1:?folder}
manifest=$folder/manifest.txt
check_name="check-still-files"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/failures.sh"

[ -s "$manifest" ] || { echo "[check-still-files] no manifest in $folder" >&2; exit 1; }

# The frame number stamped into the first 36 pixels of the frame: the bottom row of the
# picture (rows are stored bottom-up), 4 marker pixels then 32 bits, least significant first.
read_stamp() {
    local file=$1 height=$2 markers=$3
    convert "$file" -crop "36x1+0+$((height - 1))" +repage -depth 8 rgb:- 2>/dev/null |
        od -An -tu1 -v | tr -s ' ' '\n' | grep -v '^$' |
        awk -v markers="$markers" '
            { v[NR - 1] = $1 }
            END {
                if (NR < 108) { print "short"; exit }
                # red, green, blue, white markers (only where colours survive, i.e. BMP)
                if (markers && !(v[0] >= 128 && v[1] < 128 && v[4] >= 128 && v[8] >= 128 && v[9] >= 128)) {
                    print "nomarker"; exit
                }
                n = 0; bit = 1
                for (i = 0; i < 32; i++) {
                    p = (4 + i) * 3
                    if ((v[p] + v[p + 1] + v[p + 2]) / 3 >= 128) n += bit
                    bit *= 2
                }
                printf "%d\n", n
            }'
}

checked=0
while read -r name width height frame; do
    [ -n "${name:-}" ] || continue
    file=$folder/$name
    checked=$((checked + 1))
    [ -f "$file" ] || { fail "$name: missing"; continue; }
    info=$(identify -format '%m %w %h' "$file" 2>&1) || { fail "$name: identify cannot read it: $info"; continue; }
    case $name in
    *.bmp)
        case $info in
        "BMP $width $height" | "BMP3 $width $height") ;;  # BMP3: the 40-byte header form
        *) fail "$name: identify says '$info', expected a BMP of $width x $height" ;;
        esac
        size=$(stat -c %s "$file")
        [ "$size" -eq $((width * height * 3 + 54)) ] || fail "$name: $size bytes"
        stamp=$(read_stamp "$file" "$height" 1)
        [ "$stamp" = "$frame" ] || fail "$name: frame number in the pixels '$stamp', the camera sent $frame"
        ;;
    *.jpg)
        [ "$info" = "JPEG $width $height" ] || fail "$name: identify says '$info', expected 'JPEG $width $height'"
        quality=$(identify -format '%Q' "$file")
        [ "$quality" = 90 ] || fail "$name: quality $quality"
        density=$(identify -format '%x %y %U' "$file")
        case $density in
        "64 64 PixelsPerInch") ;;
        *) fail "$name: density '$density'" ;;
        esac
        verbose=$(djpeg -verbose -outfile /dev/null "$file" 2>&1) || fail "$name: djpeg cannot decode it"
        grep -q 'JFIF APP0 marker' <<<"$verbose" || fail "$name: no JFIF marker"
        grep -q "Start Of Frame 0xc0: width=$width, height=$height, components=3" <<<"$verbose" ||
            fail "$name: not a baseline 3-component frame of $width x $height"
        stamp=$(read_stamp "$file" "$height" 0)
        [ "$stamp" = "$frame" ] || fail "$name: frame number in the pixels '$stamp', the camera sent $frame"
        # The same frame saved as BMP, where there is one, must look the same.
        twin=${file%.jpg}.bmp
        if [ -f "$twin" ]; then
            rmse=$(compare -metric RMSE "$twin" "$file" null: 2>&1 | sed -n 's/.*(\(.*\))/\1/p')
            awk -v r="${rmse:-1}" 'BEGIN { exit !(r < 0.05) }' || fail "$name: differs from $twin (RMSE $rmse)"
        fi
        ;;
    *) fail "$name: unknown kind" ;;
    esac
done <"$manifest"

echo "[check-still-files] $checked files checked, $failures failures"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
