# The Wine environment of every Wine process of the project. Source it, then call
#   wine_env_setup BUILD_DIR   prefix, fonts and virtual desktop (created on first use)
#   xvfb_start / xvfb_stop     a private X server on a free display, ended by its process id
#   wineserver_warm / wineserver_stop
# Everything is scoped to this prefix: nothing here ends processes by name.

WINE=/usr/lib/wine/wine64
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

wineserver_warm() {
    "$WINESERVER" -p60
    "$WINE" cmd /c exit >/dev/null 2>&1 || true
}

wineserver_stop() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    "$WINESERVER" -w >/dev/null 2>&1 || true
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
    if [ ! -f "$WINEPREFIX/.orvanta-ready" ]; then
        wine_env_log "creating the prefix $WINEPREFIX"
        "$WINE" wineboot -i >/dev/null 2>&1 || true
        "$WINESERVER" -w
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" "$WINEPREFIX/drive_c/windows/twain_64"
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
