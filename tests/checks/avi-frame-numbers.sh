# Sourced by the recording checks. Needs "height" (the picture's rows) set by the caller.
# The frame numbers stamped into the first 36 pixels of each frame (the bottom row of the
# picture, rows being stored bottom-up): 4 marker pixels (red, green, blue, white), then 32
# bits, least significant first. One number per line, "nomarker" where there is no stamp.
frame_numbers() {
    ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -vf "crop=36:1:0:$((height - 1))" -f rawvideo -pix_fmt bgr24 \
        -fps_mode passthrough - 2>/dev/null |
        od -An -tu1 -v -w108 |
        awk '{
            if (NF < 108) { print "short"; next }
            for (i = 1; i <= NF; i++) v[i - 1] = $i
            # BGR order: red (0,0,255), green (0,255,0), blue (255,0,0), white
            if (!(v[2] >= 128 && v[0] < 128 && v[4] >= 128 && v[6] >= 128 && v[9] >= 128)) { print "nomarker"; next }
            n = 0; bit = 1
            for (b = 0; b < 32; b++) {
                p = (4 + b) * 3
                if ((v[p] + v[p + 1] + v[p + 2]) / 3 >= 128) n += bit
                bit *= 2
            }
            printf "%d\n", n
        }'
}

