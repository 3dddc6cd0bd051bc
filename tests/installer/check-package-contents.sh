#!/usr/bin/env bash
# Reads both packages on the host (msitools) and checks what they would install where:
#   check-package-contents.sh DIST VERSION WORK_DIR
# The files' machine types and version resources are read from the extracted files, so the
# 32-bit package is checked even where 32-bit programs cannot run.
set -euo pipefail
dist=$1 version=$2 work=$3/package-contents
check_name="package contents"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/../checks/failures.sh"
rm -rf "$work"
mkdir -p "$work"
# msiinfo writes the Icon table's streams into the folder it runs in.
dist=$(readlink -f "$dist") work=$(readlink -f "$work")
cd "$work"

# ProductVersion string of a PE file's version resource (UTF-16 strings of the resource).
file_version() { strings -el "$1" | grep -A1 -x ProductVersion | tail -1; }
machine() { x86_64-w64-mingw32-objdump -f "$1" | sed -n 's/.*file format \(pei-[a-z0-9-]*\).*/\1/p'; }
table() { msiinfo export "$1" "$2" | tr -d '\r'; }

for arch in x86 x64; do
    msi=$dist/OrvantaCam-$version-$arch.msi
    if [ ! -s "$msi" ]; then fail "no package $msi (scripts/package.sh makes it)"; continue; fi
    template=$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
    [ "$template" = "$([ $arch = x64 ] && echo x64 || echo Intel);1033" ] || fail "$arch: platform '$template'"
    props=$(table "$msi" Property)
    for pair in "ProductVersion	$version" "ProductName	OrvantaCam" "Manufacturer	Orvanta" \
                "UpgradeCode	{73223980-04D5-4ABF-BA3D-5BD66E4474EB}" "ARPPRODUCTICON	OrvantaCam.ico" "ALLUSERS	1"; do
        grep -qxF "$pair" <<<"$props" || fail "$arch: property ${pair%%	*} is not '${pair#*	}'"
    done
    table "$msi" Icon | grep -q '^OrvantaCam.ico' || fail "$arch: no icon for Add/Remove Programs"

    # Files: where they go and what they are.
    out=$work/$arch
    # msiextract also writes the package's icon streams into the folder it runs in.
    mkdir -p "$out"
    msi_path=$(readlink -f "$msi")
    (cd "$out" && msiextract -C . "$msi_path" >/dev/null && rm -rf Icon) || { fail "$arch: msiextract failed"; continue; }
    # msiextract names the 32-bit Program Files folder and not the 64-bit one.
    if [ -d "$out/Program Files" ]; then mv "$out/Program Files/"* "$out/"; rmdir "$out/Program Files"; fi
    expected="CameraEN.chm|none
Orvanta/OrvantaCam/OrvantaCam.exe|$([ $arch = x64 ] && echo pei-x86-64 || echo pei-i386)
twain_32/Orvanta/camtwsrc.ds|pei-i386"
    [ $arch = x64 ] && expected+="
twain_64/Orvanta/camtwsrc.ds|pei-x86-64"
    found=$(cd "$out" && find . -type f | sed 's#^\./##' | sort)
    [ "$found" = "$(cut -d'|' -f1 <<<"$expected" | sort)" ] || fail "$arch: files $(echo $found)"
    while IFS='|' read -r file kind; do
        [ -f "$out/$file" ] || continue
        [ "$kind" = none ] && continue
        [ "$(machine "$out/$file")" = "$kind" ] || fail "$arch: $file is $(machine "$out/$file"), not $kind"
        [ "$(file_version "$out/$file")" = "$version" ] || fail "$arch: $file has version '$(file_version "$out/$file")'"
    done <<<"$expected"

    # Folders: the program under the Program Files of its bitness, the sources in twain_32/twain_64.
    dirs=$(table "$msi" Directory)
    grep -qP "^OrvantaFolder\t$([ $arch = x64 ] && echo ProgramFiles64Folder || echo ProgramFilesFolder)\tOrvanta$" <<<"$dirs" ||
        fail "$arch: the program's folder is not Program Files\\Orvanta"
    # Components: 64-bit ones (attribute 256) only in the x64 package, and exactly its 64-bit parts.
    components=$(table "$msi" Component | awk -F'\t' 'NR > 3 {print $1, (int($4 / 256) % 2 ? "64" : "32")}' | sort)
    want="Manual $([ $arch = x64 ] && echo 64 || echo 32)
Program $([ $arch = x64 ] && echo 64 || echo 32)
Settings32 32
Source32 32
StartMenuShortcut $([ $arch = x64 ] && echo 64 || echo 32)"
    [ $arch = x64 ] && want+="
Settings64 64
Source64 64"
    [ "$components" = "$(sort <<<"$want")" ] || fail "$arch: components $(echo $components)"
    # Registry: the source's three values and the profile mapping, once per view.
    registry=$(table "$msi" Registry | awk -F'\t' 'NR > 3 {print $6, $3, $4, $5}' | sort)
    for settings in Settings32 $([ $arch = x64 ] && echo Settings64); do
        for value in "DSName Orvanta PC Camera" "DeviceName Orvanta NB PC Camera" "OEM Orvanta"; do
            grep -qxF "$settings SOFTWARE\\QVIC\\USBCAMERA\\QV0417\\TWAIN\\ $value" <<<"$registry" ||
                fail "$arch: $settings lacks $value"
        done
        grep -qxF "$settings SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\IniFileMapping\\win.ini vcapset USR:Software\\Orvanta\\OrvantaCam\\vcapset" <<<"$registry" ||
            fail "$arch: $settings lacks the profile mapping"
    done
    table "$msi" Shortcut | grep -qP '^OrvantaCamShortcut\tProgramMenuFolder\tOrvantaCam\t' || fail "$arch: no Start menu shortcut"
    # The upgrade: every older or equal version is replaced, a newer one stops the install.
    upgrade=$(table "$msi" Upgrade)
    grep -qP '^\{73223980-04D5-4ABF-BA3D-5BD66E4474EB\}\t0\.0\.0\t\t\t256\t\tORVANTA_REPLACED$' <<<"$upgrade" ||
        fail "$arch: no row replacing the installed versions"
    grep -qP "^\\{73223980-04D5-4ABF-BA3D-5BD66E4474EB\\}\t${version//./\\.}\t\t\t2\t\tORVANTA_NEWER$" <<<"$upgrade" ||
        fail "$arch: no row detecting a newer version"
    table "$msi" InstallExecuteSequence | grep -qP '^RemoveExistingProducts\t' || fail "$arch: RemoveExistingProducts is not scheduled"
    # The x86 package is for 32-bit Windows: on 64-bit Windows it stops and names the x64 package.
    refusal=$(table "$msi" LaunchCondition | grep -P '^Installed OR NOT VersionNT64\t' || true)
    if [ $arch = x86 ]; then
        grep -qF "for 32-bit Windows. On 64-bit Windows install OrvantaCam-$version-x64.msi" <<<"$refusal" ||
            fail "$arch: no launch condition refusing 64-bit Windows with the x64 package's name"
    else
        [ -z "$(table "$msi" LaunchCondition | grep VersionNT64)" ] || fail "$arch: refuses 64-bit Windows"
    fi
done

if [ $failures -gt 0 ]; then
    echo "[package contents] $failures failures" >&2
    exit 1
fi
echo "[package contents] both packages hold what they should"
