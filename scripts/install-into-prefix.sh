#!/usr/bin/env bash
# Puts the 64-bit deliverables where Wine finds them. Usage: install-into-prefix.sh BIN_DIR
# Wine's source manager loads exactly twain_64\sane.ds, so the source goes there.
set -euo pipefail
bin=$1
twain="$WINEPREFIX/drive_c/windows/twain_64"
mkdir -p "$twain"
cp -f "$bin/camtwsrc.ds" "$twain/sane.ds"
/usr/lib/wine/wine64 regsvr32 /s "Z:$(readlink -f "$bin/simcam.dll" | sed 's#/#\\#g')"  # simulated devices (default set)
# The source's settings, as the driver package would leave them; values already there
# (set by a person or a test) are kept.
key='HKLM\SOFTWARE\QVIC\USBCAMERA\QV0417\TWAIN'
for pair in 'DSName=Orvanta PC Camera' 'DeviceName=Orvanta NB PC Camera' 'OEM=Orvanta'; do
    name=${pair%%=*}
    /usr/lib/wine/wine64 reg query "$key" /v "$name" >/dev/null 2>&1 ||
        /usr/lib/wine/wine64 reg add "$key" /v "$name" /t REG_SZ /d "${pair#*=}" /f >/dev/null
done
# The picture folder of the source (the Windows folder, twain_32, the OEM name).
oem=$(/usr/lib/wine/wine64 reg query "$key" /v OEM 2>/dev/null | tr -d '\r' | awk '$1 == "OEM" {sub(/.*REG_SZ[ \t]+/, ""); print}')
mkdir -p "$WINEPREFIX/drive_c/windows/twain_32/${oem:-Orvanta}"
