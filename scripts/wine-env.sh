# The Wine environment of every Wine process of the project. Source it, then call
#   wine_env_setup BUILD_DIR   prefix, fonts and virtual desktop (created on first use)
#   xvfb_start / xvfb_stop     a private X server on a free display, ended by its process id
#   wineserver_warm / wineserver_stop
#   wine32_usable              whether 32-bit programs run here (kernel and prefix)
#   target_runs TARGET         whether programs of the win32 or win64 build run here
#   wine_slots_start BUILD N   N side-by-side Wine environments for `ctest -j` (see below)
# Everything is scoped to this prefix: nothing here ends processes by name.

WINE=/usr/lib/wine/wine64
# The 32-bit loader of Debian's wine32; wine64 hands 32-bit programs to it.
WINE32_LOADER=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
export WINEARCH=win64

wine_env_log() { echo "[wine-env] $*" >&2; }

xvfb_start() {
    if [ -n "${ORVANTA_XVFB_PID:-}" ]; then return 0; fi
    local n
    for n in $(seq 91 160); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
            ORVANTA_XVFB_PID=$!
            local i
            for i in $(seq 1 50); do
                [ -e "/tmp/.X11-unix/X$n" ] && break
                sleep 0.1
            done
            if kill -0 "$ORVANTA_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
                export DISPLAY=":$n" ORVANTA_XVFB_PID
                wine_env_log "Xvfb on $DISPLAY (pid $ORVANTA_XVFB_PID)"
                return 0
            fi
            unset ORVANTA_XVFB_PID
        fi
    done
    wine_env_log "no free X display found"
    return 1
}

xvfb_stop() {
    if [ -n "${ORVANTA_XVFB_PID:-}" ]; then
        kill "$ORVANTA_XVFB_PID" 2>/dev/null || true
        wait "$ORVANTA_XVFB_PID" 2>/dev/null || true
        unset ORVANTA_XVFB_PID
    fi
}

# Slots: tests that run side by side under `ctest -j` must share no registry, profile, picture
# folder, simulated device set or screen. Slot 0 is the build's prefix and display; slot K
# (K >= 1) is a copy of that prefix, BUILD/wineprefix-slotK, with an X server of its own.
# CTest hands each test one slot of the resource "wine" (CTEST_RESOURCE_GROUP_0_WINE=id:K,...),
# and wine_slot_apply points WINEPREFIX and DISPLAY at it for everything the test starts.
# A second resource, "disk", has one slot: the tests that hold it never run side by side.
wine_slot_prefix() {
    if [ "$2" -eq 0 ]; then echo "$1/wineprefix"; else echo "$1/wineprefix-slot$2"; fi
}

wine_slot_apply() {
    local spec=${CTEST_RESOURCE_GROUP_0_WINE:-} id
    [ -n "$spec" ] && [ -n "${ORVANTA_SLOT_BUILD:-}" ] || return 0
    id=${spec#id:}
    id=${id%%,*}
    local displays
    read -r -a displays <<<"${ORVANTA_SLOT_DISPLAYS:-}"
    [ -n "${displays[$id]:-}" ] || return 0
    WINEPREFIX=$(wine_slot_prefix "$ORVANTA_SLOT_BUILD" "$id")
    DISPLAY=${displays[$id]}
    export WINEPREFIX DISPLAY
}

# wine_slots_start BUILD N: after wine_env_setup and the installation into the build's prefix,
# and with its wineserver stopped: copies the prefix for slots 1..N-1, starts their X servers and
# wineservers, and writes BUILD/wine-slots.json, the resource file for `ctest --resource-spec-file`.
wine_slots_start() {
    local build=$1 count=$2 k prefix displays=$DISPLAY ids=""
    ORVANTA_SLOT_XVFB_PIDS=""
    for ((k = 1; k < count; k++)); do
        prefix=$(wine_slot_prefix "$build" "$k")
        rm -rf "$prefix"
        cp -a "$build/wineprefix" "$prefix"
        local main_display=$DISPLAY main_pid=$ORVANTA_XVFB_PID
        unset ORVANTA_XVFB_PID
        xvfb_start || return 1
        displays="$displays $DISPLAY"
        ORVANTA_SLOT_XVFB_PIDS="$ORVANTA_SLOT_XVFB_PIDS $ORVANTA_XVFB_PID"
        DISPLAY=$main_display ORVANTA_XVFB_PID=$main_pid
    done
    for ((k = 0; k < count; k++)); do
        WINEPREFIX=$(wine_slot_prefix "$build" "$k") DISPLAY=$(echo "$displays" | cut -d' ' -f$((k + 1))) wineserver_warm
        ids="$ids${ids:+,}{\"id\":\"$k\",\"slots\":1}"
    done
    # "disk": one holder at a time (the tests that write recordings or judge the free space).
    printf '{"version":{"major":1,"minor":0},"local":[{"wine":[%s],"disk":[{"id":"0","slots":1}]}]}\n' "$ids" \
        >"$build/wine-slots.json"
    export ORVANTA_SLOT_BUILD=$build ORVANTA_SLOT_DISPLAYS=$displays ORVANTA_SLOT_XVFB_PIDS
}

# Ends the slots' wineservers and X servers (slot 0 is left to wineserver_stop and xvfb_stop).
wine_slots_stop() {
    local build=${ORVANTA_SLOT_BUILD:-} prefix pid
    if [ -n "$build" ]; then
        for prefix in "$build"/wineprefix-slot*; do
            [ -d "$prefix" ] && WINEPREFIX=$prefix wineserver_stop
        done
    fi
    for pid in ${ORVANTA_SLOT_XVFB_PIDS:-}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    ORVANTA_SLOT_XVFB_PIDS=""
}

wineserver_warm() {
    "$WINESERVER" -p60
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
}

wineserver_stop() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
}

# Whether this machine's kernel executes 32-bit programs at all: some kernels are built or
# booted with their 32-bit emulation switched off, and then no 32-bit Wine can start.
kernel_runs_32bit() {
    [ -x "$WINE32_LOADER" ] && "$WINE32_LOADER" --version >/dev/null 2>&1
}

# Why 32-bit programs cannot run here, in one line (empty when they can).
wine32_missing_reason() {
    if [ ! -x "$WINE32_LOADER" ]; then
        echo "the 32-bit Wine (wine32:i386) is not installed"
    elif ! kernel_runs_32bit; then
        echo "this machine's kernel cannot execute 32-bit programs (its 32-bit emulation is off)"
    fi
}

# A prefix made before wine32 was installed has no 32-bit half and runs no 32-bit program. A
# prefix of 32-bit Windows (WINEARCH=win32, run by WINE32_LOADER) is all 32-bit.
prefix_has_32bit() {
    if [ "$WINEARCH" = win32 ]; then
        [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]
    else
        [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]
    fi
}

wine32_usable() {
    [ -z "$(wine32_missing_reason)" ] && prefix_has_32bit
}

target_runs() {
    case $1 in
        win64) return 0 ;;
        win32) wine32_usable ;;
        *) return 1 ;;
    esac
}

# wine_env_setup BUILD_DIR: WINEPREFIX inside the build folder, ready for our programs.
wine_env_setup() {
    local build=$1
    mkdir -p "$build"
    export WINEPREFIX
    WINEPREFIX=$(cd "$build" && pwd)/wineprefix
    if [ -z "${DISPLAY:-}" ]; then
        wine_env_log "DISPLAY must be set before the first Wine process"
        return 1
    fi
    if [ -f "$WINEPREFIX/.orvanta-ready" ] && [ -z "$(wine32_missing_reason)" ] && ! prefix_has_32bit; then
        wine_env_log "the prefix was made without 32-bit Wine; making it again"
        "$WINESERVER" -k >/dev/null 2>&1 || true
        "$WINESERVER" -w >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/.orvanta-ready" ]; then
        wine_env_log "creating the prefix $WINEPREFIX"
        "$WINE" wineboot -i >/dev/null 2>&1 || true
        "$WINESERVER" -w
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" "$WINEPREFIX/drive_c/windows/twain_32" \
            "$WINEPREFIX/drive_c/windows/twain_64"
        cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        local reg
        reg=$(mktemp --suffix=.reg)
        cat > "$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"
REG
        "$WINE" regedit /S "$(winepath_of "$reg")" >/dev/null 2>&1
        "$WINESERVER" -w
        rm -f "$reg"
        touch "$WINEPREFIX/.orvanta-ready"
    fi
}

# Windows path of a Unix path (drive Z: maps the Unix root in every Wine prefix).
winepath_of() {
    local p
    p=$(readlink -f "$1")
    echo "Z:${p//\//\\}"
}

# A test given a slot by CTest runs everything in that slot.
wine_slot_apply
