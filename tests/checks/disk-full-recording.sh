#!/usr/bin/env bash
# The disk-full recording: a small tmpfs is mounted (root only), given to Wine as drive R:, and
# the acceptance test records onto it until it is full. The file is then copied to the
# artifacts folder "disk_full" for tests/checks/check-disk-full-file.sh, and the tmpfs is removed
# whatever happens (trap). Where no tmpfs can be mounted, the run is skipped (exit 77).
# Usage: tests/checks/disk-full-recording.sh BUILD_DIR TEST_PROGRAM   (WINEPREFIX and DISPLAY set)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
program=${2:?test program}
size_mb=${ORVANTA_FULL_DRIVE_MB:-128}
letter=r
mnt=$build/full-drive
out=$build/artifacts/disk_full
say() { echo "[disk-full] $*"; }
source "$root/scripts/wine-env.sh"

mkdir -p "$out"
rm -f "$out"/*
skip() {
    say "SKIPPED: $*"
    echo "$*" >"$out/SKIPPED"
    exit 77
}

[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/dosdevices" ] || { say "no Wine prefix (WINEPREFIX)"; exit 1; }
link=$WINEPREFIX/dosdevices/$letter:
if [ -e "$link" ] || [ -L "$link" ]; then
    case $(readlink "$link") in
    "$mnt") rm -f "$link" ;;  # left by a run that was cut off
    *) say "drive ${letter^^}: is taken in $WINEPREFIX"; exit 1 ;;
    esac
fi
[ "$(id -u)" -eq 0 ] || skip "a size-limited tmpfs can only be mounted by root"
mkdir -p "$mnt"
mountpoint -q "$mnt" && umount "$mnt"
if ! error=$(mount -t tmpfs -o "size=${size_mb}m,mode=0777" orvanta-full-drive "$mnt" 2>&1); then
    skip "mounting a tmpfs is not permitted here: $error"
fi
cleanup() {
    rm -f "$link"
    umount "$mnt" 2>/dev/null || umount -l "$mnt"
    rmdir "$mnt" 2>/dev/null
}
trap cleanup EXIT
ln -s "$mnt" "$link"
say "${size_mb} MB tmpfs on $mnt as drive ${letter^^}:"

ORVANTA_FULL_DRIVE="${letter^^}:" "$root/scripts/wine-run" "$program"
rc=$?
say "on the drive: $(ls -l "$mnt" | tail -n +2 | tr '\n' ';') $(df -m --output=used,avail "$mnt" | tail -1)"
cp "$mnt/full.avi" "$out/" 2>/dev/null || say "no file was recorded"
exit $rc
