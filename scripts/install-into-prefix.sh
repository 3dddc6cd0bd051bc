#!/usr/bin/env bash
# Puts the deliverables of one build where Wine finds them, as an installer would.
# Usage: install-into-prefix.sh BIN_DIR win32|win64 [--simcam-only]
# --simcam-only registers the simulated devices and puts the test-side TWAIN 2 manager alone
# (the installer tests' prefix, where the packages put the source and its settings).
# Wine's source managers load exactly one file: the 32-bit one twain_32\sane.ds, the 64-bit
# one twain_64\sane.ds. The TWAIN 2 manager (TWAINDSM.DLL in the system folder of its bitness;
# the tests' own, from bin/simtwaindsm) scans twain_32 or twain_64 with their subfolders, where
# the packages put the source as Orvanta\camtwsrc.ds. Each source reads its own registry view,
# so its settings go there.
set -euo pipefail
bin=$1
target=$2
simcam_only=${3:-}
case $target in
    win32) folder=twain_32 view=/reg:32 regsvr32='C:\windows\syswow64\regsvr32.exe' system=syswow64 ;;
    win64) folder=twain_64 view=/reg:64 regsvr32='C:\windows\system32\regsvr32.exe' system=system32 ;;
    *) echo "install-into-prefix.sh: target must be win32 or win64, not '$target'" >&2; exit 2 ;;
esac
wine=/usr/lib/wine/wine64
# A prefix of 32-bit Windows (WINEARCH=win32) has one half: its system32 is 32-bit.
if [ "${WINEARCH:-}" = win32 ]; then
    [ "$target" = win32 ] || { echo "install-into-prefix.sh: a 32-bit prefix runs no $target program" >&2; exit 2; }
    wine=/usr/lib/wine/wine regsvr32='C:\windows\system32\regsvr32.exe' system=system32
fi
# The simulated devices (default set), registered by the regsvr32 of the DLL's own bitness.
"$wine" "$regsvr32" /s "Z:$(readlink -f "$bin/simcam.dll" | sed 's#/#\\#g')"
# The test-side TWAIN 2 manager, where it was built (the benchmarks do not build it).
if [ -f "$bin/simtwaindsm/TWAINDSM.DLL" ]; then
    cp -f "$bin/simtwaindsm/TWAINDSM.DLL" "$WINEPREFIX/drive_c/windows/$system/TWAINDSM.DLL"
fi
[ "$simcam_only" != --simcam-only ] || exit 0
mkdir -p "$WINEPREFIX/drive_c/windows/$folder/Orvanta"
cp -f "$bin/camtwsrc.ds" "$WINEPREFIX/drive_c/windows/$folder/sane.ds"
cp -f "$bin/camtwsrc.ds" "$WINEPREFIX/drive_c/windows/$folder/Orvanta/camtwsrc.ds"
# The source's settings, as the driver package would leave them; values already there
# (set by a person or a test) are kept.
key='HKLM\SOFTWARE\QVIC\USBCAMERA\QV0417\TWAIN'
for pair in 'DSName=Orvanta PC Camera' 'DeviceName=Orvanta NB PC Camera' 'OEM=Orvanta'; do
    name=${pair%%=*}
    "$wine" reg query "$key" /v "$name" "$view" >/dev/null 2>&1 ||
        "$wine" reg add "$key" /v "$name" /t REG_SZ /d "${pair#*=}" /f "$view" >/dev/null
done
# The picture folder of the source (the Windows folder, twain_32, the OEM name).
oem=$("$wine" reg query "$key" /v OEM "$view" 2>/dev/null | tr -d '\r' | awk '$1 == "OEM" {sub(/.*REG_SZ[ \t]+/, ""); print}')
mkdir -p "$WINEPREFIX/drive_c/windows/twain_32/${oem:-Orvanta}"
