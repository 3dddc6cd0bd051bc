#!/usr/bin/env bash
# One step of the installer tests, in a Wine prefix of its own (BINARY_DIR/installer/wineprefix, a
# 64-bit Windows; the x86 package's steps BINARY_DIR/installer-32bit-windows/wineprefix, a 32-bit one):
#   installer-tests.sh STEP TARGET ARCH BINARY_DIR DIST VERSION
# STEP: Install, Upgrade, InstallFolderWithSpacesAndAccents, UninstallAfterFilesDeleted,
#       SecondInstallWhileRunning; RefusedOn64BitWindows (x86 only). Exits 77 (skipped) with the
#       reason where the package's programs cannot run here. The checks from inside the prefix are
#       the suites of installer_test.exe.
set -euo pipefail
step=$1 target=$2 arch=$3 binary=$4 dist=$5 version=$6
root=$(cd "$(dirname "$0")/../.." && pwd)
package=$dist/OrvantaCam-$version-$arch.msi
log() { echo "[installer $arch $step] $*"; }
fail() { log "FAILED: $*" >&2; exit 1; }

source "$root/scripts/wine-env.sh"
if ! target_runs "$target"; then
    log "skipped: the $arch package's programs cannot run here: $(wine32_missing_reason)"
    exit 77
fi
[ -s "$package" ] || fail "no package $package: run scripts/package.sh first"

started_xvfb=0
if [ -z "${DISPLAY:-}" ]; then xvfb_start; started_xvfb=1; fi
work=$binary/installer
# The x86 package serves 32-bit Windows only (on 64-bit Windows it refuses, and the x64 package
# serves): it is installed into a prefix of 32-bit Windows, run by the 32-bit loader.
if [ "$arch" = x86 ] && [ "$step" != RefusedOn64BitWindows ]; then
    WINE=$WINE32_LOADER
    export WINEARCH=win32
    work=$binary/installer-32bit-windows
fi
wine_env_setup "$work"
cleanup() {
    wineserver_stop
    [ $started_xvfb -eq 0 ] || xvfb_stop
    rm -rf "$work/tmp"
}
trap cleanup EXIT
wineserver_warm
"$root/scripts/install-into-prefix.sh" "$binary/bin" "$target" --simcam-only
rm -rf "$work/tmp"
mkdir -p "$work/tmp"

drive_c=$WINEPREFIX/drive_c
case $arch/$WINEARCH in
    x64/*) view=/reg:64 program_files="Program Files" ;;
    x86/win32) view=/reg:32 program_files="Program Files" ;;
    *) view=/reg:32 program_files="Program Files (x86)" ;;
esac
default_folder="$drive_c/$program_files/Orvanta/OrvantaCam"
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
export ORVANTA_PACKAGE_ARCH=$arch ORVANTA_VERSION=$version
unset ORVANTA_INSTALL_DIR ORVANTA_USER_FILES_IN_INSTALL_FOLDER ORVANTA_SCREENSHOT_SUFFIX

# "{product code} version" of every Add/Remove entry named OrvantaCam in one view.
entries() {
    "$WINE" reg query "$uninstall_key" /s "${1:-$view}" 2>/dev/null | tr -d '\r' | awk '
        /^HKEY_/ { if (name == "OrvantaCam") print code, version; n = split($0, p, "\\"); code = p[n]; name = ""; version = "" }
        $1 == "DisplayName" { sub(/.*REG_SZ[ \t]+/, ""); name = $0 }
        $1 == "DisplayVersion" { sub(/.*REG_SZ[ \t]+/, ""); version = $0 }
        END { if (name == "OrvantaCam") print code, version }'
}
# What a person would do to get rid of every OrvantaCam in the prefix.
remove_all() {
    local code
    for v in /reg:64 /reg:32; do
        for code in $(entries "$v" | awk '{print $1}'); do "$WINE" msiexec /x "$code" /qn || true; done
    done
}
msiexec_rc() {
    local rc=0
    "$WINE" msiexec "$@" >/dev/null 2>&1 || rc=$?
    echo $rc
}
install() {
    local rc
    rc=$(msiexec_rc /i "$(winepath_of "$1")" "${@:2}" /qn)
    [ "$rc" = 0 ] || fail "msiexec /i $(basename "$1") ${*:2} /qn exited $rc"
    log "installed $(basename "$1") ${*:2}"
}
uninstall() {
    local rc
    rc=$(msiexec_rc /x "$(winepath_of "$1")" /qn)
    [ "$rc" = 0 ] || fail "msiexec /x $(basename "$1") /qn exited $rc"
    log "removed $(basename "$1")"
}
checks() {
    log "checks: $1"
    "$WINE" "$binary/bin/installer_test.exe" --gtest_filter="$1" || fail "checks $1 failed"
}
# The 32-bit source of the x64 package answers a 32-bit host (the win32 build's checks).
check_32bit_source() {
    [ "$arch" = x64 ] || return 0
    local checks32=$binary/../win32/bin/installer_test.exe
    if ! target_runs win32; then
        log "the 32-bit source's identity is not checked: $(wine32_missing_reason)"
    elif [ ! -f "$checks32" ]; then
        log "the 32-bit source's identity is not checked: $checks32 is not built"
    else
        log "checks: InstalledSource.* from a 32-bit process"
        # The 32-bit test-side TWAIN 2 manager beside the 64-bit one, for the 32-bit host.
        cp -f "$binary/../win32/bin/simtwaindsm/TWAINDSM.DLL" "$WINEPREFIX/drive_c/windows/syswow64/" 2>/dev/null || true
        "$WINE" "$checks32" --gtest_filter='InstalledSource.*' || fail "the 32-bit source's identity"
    fi
}
expect_entries() {
    local want=$1 got
    got=$(entries | awk '{print $2}' | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$want" ] || fail "Add/Remove entries: want '$want', found '${got:-none}'"
}
# The package's own files, as msiextract sees them, to compare with what is installed.
package_files() {
    rm -rf "$2"
    # msiextract also writes the package's icon streams into the folder it runs in.
    local msi_path
    msi_path=$(readlink -f "$1")
    mkdir -p "$2"
    (cd "$2" && msiextract -C . "$msi_path" >/dev/null && rm -rf Icon) || fail "msiextract $1"
    # msiextract names the 32-bit Program Files folder and not the 64-bit one.
    if [ -d "$2/Program Files" ]; then mv "$2/Program Files/"* "$2/"; rmdir "$2/Program Files"; fi
}
same_files() {
    local from=$1 folder=$2 f
    cmp -s "$from/Orvanta/OrvantaCam/OrvantaCam.exe" "$folder/OrvantaCam.exe" || fail "$3: OrvantaCam.exe differs"
    cmp -s "$from/twain_32/Orvanta/camtwsrc.ds" "$drive_c/windows/twain_32/Orvanta/camtwsrc.ds" ||
        fail "$3: twain_32 camtwsrc.ds differs"
    if [ "$arch" = x64 ]; then
        cmp -s "$from/twain_64/Orvanta/camtwsrc.ds" "$drive_c/windows/twain_64/Orvanta/camtwsrc.ds" ||
            fail "$3: twain_64 camtwsrc.ds differs"
    fi
    cmp -s "$from/CameraEN.chm" "$drive_c/windows/CameraEN.chm" || fail "$3: CameraEN.chm differs"
}
# A package built again from the files of the real one: a new product code.
repackage() {
    local from=$1 ver=$2 out=$3
    local b32=$work/tmp/bin32-$ver b64=$work/tmp/bin64-$ver
    rm -rf "$b32" "$b64"
    mkdir -p "$b32" "$b64"
    if [ "$arch" = x64 ]; then cp "$from/Orvanta/OrvantaCam/OrvantaCam.exe" "$b64/"; cp "$from/twain_64/Orvanta/camtwsrc.ds" "$b64/"
    else cp "$from/Orvanta/OrvantaCam/OrvantaCam.exe" "$b32/"; fi
    cp "$from/twain_32/Orvanta/camtwsrc.ds" "$b32/"
    "$root/installer/make-package.sh" "$arch" "$ver" "$b32" "$b64" "$from/CameraEN.chm" "$out" >/dev/null
}
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk '$1 == "ProductCode" {print $2}'; }

remove_all
expect_entries ""
# A step that failed half-way may have left the program's settings in the prefix's profile.
if [ -f "$drive_c/windows/win.ini" ]; then
    awk '/^\[/ { skip = ($0 ~ /^\[vcapset\]/) } !skip' "$drive_c/windows/win.ini" >"$work/tmp/win.ini"
    mv "$work/tmp/win.ini" "$drive_c/windows/win.ini"
fi

case $step in
Install)
    install "$package"
    checks 'InstalledPackage.*:InstalledSource.*:InstalledProgram.*'
    check_32bit_source
    # A user's picture in the picture folder and a recording saved beside the program.
    picture=$drive_c/windows/twain_32/Orvanta/iTwn000.bmp
    recording="$default_folder/my recording.avi"
    convert -size 32x24 xc:orange "BMP3:$picture"
    head -c 4096 /dev/urandom > "$recording"
    cp "$picture" "$recording" "$work/tmp/"
    uninstall "$package"
    ORVANTA_USER_FILES_IN_INSTALL_FOLDER=1 checks 'RemovedPackage.*'
    cmp -s "$picture" "$work/tmp/iTwn000.bmp" || fail "the user's picture did not stay"
    cmp -s "$recording" "$work/tmp/my recording.avi" || fail "the user's recording did not stay"
    [ "$(ls "$default_folder")" = "my recording.avi" ] || fail "the install folder holds more than the recording"
    rm -f "$picture" "$recording"
    rmdir "$default_folder" "$(dirname "$default_folder")" "$(dirname "$picture")"
    ;;
Upgrade)
    real=$work/tmp/real
    package_files "$package" "$real"
    # An older version whose files differ from the real ones by a trailing byte.
    older=$work/tmp/older
    cp -r "$real" "$older"
    for f in "$older/Orvanta/OrvantaCam/OrvantaCam.exe" "$older"/twain_*/Orvanta/camtwsrc.ds; do printf 'O' >> "$f"; done
    repackage "$older" 0.9.0 "$work/tmp/OrvantaCam-0.9.0-$arch.msi"
    install "$work/tmp/OrvantaCam-0.9.0-$arch.msi"
    expect_entries "0.9.0"
    install "$package"
    expect_entries "$version"
    same_files "$real" "$default_folder" "after the upgrade"
    checks 'InstalledPackage.*'
    # The same package again, and the same version built again (a new product code).
    install "$package"
    expect_entries "$version"
    repackage "$real" "$version" "$work/tmp/rebuilt.msi"
    [ "$(product_code "$work/tmp/rebuilt.msi")" != "$(product_code "$package")" ] || fail "the rebuilt package has the same product code"
    install "$work/tmp/rebuilt.msi"
    expect_entries "$version"
    [ "$(entries | awk '{print $1}')" = "$(product_code "$work/tmp/rebuilt.msi")" ] || fail "the rebuilt package did not replace the first"
    same_files "$real" "$default_folder" "after the same version again"
    # An older package does not go over a newer one.
    rc=$(msiexec_rc /i "$(winepath_of "$work/tmp/OrvantaCam-0.9.0-$arch.msi")" /qn)
    [ "$rc" != 0 ] || fail "the older package installed over the newer one"
    expect_entries "$version"
    same_files "$real" "$default_folder" "after the refused downgrade"
    uninstall "$work/tmp/rebuilt.msi"
    checks 'RemovedPackage.*'
    ;;
InstallFolderWithSpacesAndAccents)
    folder='C:\Program Files\Orvanta Test\Caméra Ünïcødé'
    install "$package" "INSTALLDIR=$folder"
    [ -f "$drive_c/Program Files/Orvanta Test/Caméra Ünïcødé/OrvantaCam.exe" ] || fail "OrvantaCam.exe is not in $folder"
    [ ! -e "$default_folder" ] || fail "the default folder was made as well"
    export ORVANTA_INSTALL_DIR=$folder ORVANTA_SCREENSHOT_SUFFIX=_accents
    checks 'InstalledPackage.*:InstalledProgram.*'
    uninstall "$package"
    checks 'RemovedPackage.*'
    rmdir "$drive_c/Program Files/Orvanta Test" 2>/dev/null || true
    ;;
UninstallAfterFilesDeleted)
    install "$package"
    # A user deleted the program and the manual by hand.
    rm -f "$default_folder/OrvantaCam.exe" "$drive_c/windows/CameraEN.chm"
    [ "$arch" = x64 ] && rm -rf "$drive_c/windows/twain_64/Orvanta"
    uninstall "$package"
    checks 'RemovedPackage.*'
    ;;
SecondInstallWhileRunning)
    install "$package"
    real=$work/tmp/real
    package_files "$package" "$real"
    "$WINE" "$(winepath_of "$default_folder/OrvantaCam.exe")" >/dev/null 2>&1 &
    running=$!
    sleep 4
    kill -0 $running 2>/dev/null || fail "the installed program did not start"
    # The same package, then the same version built again, while the program runs.
    rc=$(msiexec_rc /i "$(winepath_of "$package")" /qn)
    log "the same package again while the program runs: msiexec exited $rc"
    repackage "$real" "$version" "$work/tmp/rebuilt.msi"
    rc=$(msiexec_rc /i "$(winepath_of "$work/tmp/rebuilt.msi")" /qn)
    log "a rebuilt package while the program runs: msiexec exited $rc"
    case $rc in 0|3010) ;; *) fail "msiexec exited $rc" ;; esac
    kill -0 $running 2>/dev/null || fail "the running program ended during the install"
    "$WINE" taskkill /im OrvantaCam.exe >/dev/null 2>&1 || true
    for _ in $(seq 1 100); do kill -0 $running 2>/dev/null || break; sleep 0.2; done
    if kill -0 $running 2>/dev/null; then kill $running; fail "the program did not close"; fi
    wait $running || fail "the program exited $? after the install"
    expect_entries "$version"
    same_files "$real" "$default_folder" "after installing while the program ran"
    export ORVANTA_SCREENSHOT_SUFFIX=_after_second_install
    checks 'InstalledPackage.*:InstalledProgram.*'
    uninstall "$work/tmp/rebuilt.msi"
    checks 'RemovedPackage.*'
    ;;
RefusedOn64BitWindows)
    # What an administrator sees (the message), then what msiexec /qn does: nothing installed.
    ORVANTA_PACKAGE=$(winepath_of "$package") checks 'RefusedPackage.*'
    rc=$(msiexec_rc /i "$(winepath_of "$package")" /qn)
    [ "$rc" != 0 ] || fail "msiexec /i $(basename "$package") /qn installed the package on 64-bit Windows"
    expect_entries ""
    checks 'RemovedPackage.*'
    ;;
*) fail "unknown step $step" ;;
esac
log "passed"
