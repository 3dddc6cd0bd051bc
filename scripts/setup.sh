#!/usr/bin/env bash
# Installs everything the build, the run and the tests need on a Debian 12 machine.
# Idempotent: a second run only checks and returns quickly.
set -euo pipefail

DEPS_ROOT=${ORVANTA_DEPS:-/opt/orvanta-deps}
JPEG_STAMP_VERSION=1
YUV_STAMP_VERSION=2

log() { echo "[setup] $*"; }

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
            echo "[setup] must run as root (or with sudo) to install packages" >&2; exit 1
        fi
    else
        SUDO=
    fi
}

PACKAGES=(
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64
    cmake make nasm dpkg-dev ccache
    wine64 wine32:i386 fonts-wine
    xvfb xdotool x11-utils imagemagick
    ffmpeg libjpeg-turbo-progs libjpeg62-turbo-dev
    googletest g++
    wixl msitools
    clang libclang-rt-14-dev
    fp-utils libchm-bin
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

updated=0
# The 32-bit product runs under Debian's 32-bit Wine, which needs the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_root
    log "adding the i386 architecture (32-bit Wine)"
    $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -q
    updated=1
fi

SRC_LIST=/etc/apt/sources.list.d/orvanta-deb-src.sources
if [ ! -f "$SRC_LIST" ]; then
    need_root
    log "adding a deb-src line for bookworm (libjpeg-turbo is built from source)"
    $SUDO tee "$SRC_LIST" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -q
    updated=1
fi

if [ ${#missing[@]} -gt 0 ]; then
    need_root
    log "installing: ${missing[*]}"
    [ $updated -eq 1 ] || $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
    log "packages present"
fi

# A CMake toolchain file for one Windows target of the mingw-w64 cross compilers.
write_toolchain() {  # FILE TRIPLE PROCESSOR
    local triple=$2 proc=$3
    cat > "$1" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $proc)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
TC
}

# libjpeg-turbo from Debian's source package, static, for both Windows targets.
build_jpeg() {
    local target=$1 triple=$2 proc=$3
    local prefix=$DEPS_ROOT/libjpeg-turbo/$target
    if [ -f "$prefix/.stamp-$JPEG_STAMP_VERSION" ]; then
        log "libjpeg-turbo for $target present"
        return
    fi
    local srcdir
    srcdir=$(jpeg_source)
    log "cross-building libjpeg-turbo for $target"
    local tc=$DEPS_ROOT/src/toolchain-$target.cmake
    write_toolchain "$tc" "$triple" "$proc"
    rm -rf "$DEPS_ROOT/build/$target"
    cmake -S "$srcdir" -B "$DEPS_ROOT/build/$target" -DCMAKE_TOOLCHAIN_FILE="$tc" \
        -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
    cmake --build "$DEPS_ROOT/build/$target" -j"$(nproc)" >/dev/null
    cmake --install "$DEPS_ROOT/build/$target" >/dev/null
    touch "$prefix/.stamp-$JPEG_STAMP_VERSION"
}

# The fuzzers compile the same source natively: it stays in place.
jpeg_source() { find "$DEPS_ROOT/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1; }
if [ ! -f "$DEPS_ROOT/libjpeg-turbo/win32/.stamp-$JPEG_STAMP_VERSION" ] || \
   [ ! -f "$DEPS_ROOT/libjpeg-turbo/win64/.stamp-$JPEG_STAMP_VERSION" ] || [ -z "$(jpeg_source)" ]; then
    need_root
    $SUDO mkdir -p "$DEPS_ROOT/src"
    if [ -z "$(jpeg_source)" ]; then
        log "fetching the libjpeg-turbo source package"
        (cd "$DEPS_ROOT/src" && apt-get source -q libjpeg-turbo >/dev/null) || {
            $SUDO apt-get update -q && (cd "$DEPS_ROOT/src" && apt-get source -q libjpeg-turbo >/dev/null)
        }
    fi
    build_jpeg win32 i686-w64-mingw32 x86
    build_jpeg win64 x86_64-w64-mingw32 AMD64
fi

# libyuv (the camera frames' colour conversions) from Debian's source package, static, for both
# Windows targets: the library alone, without its JPEG support and tools. The native sanitizer
# tests and fuzzers compile the same source themselves (tests/native, fuzz).
yuv_source() { find "$DEPS_ROOT/src" -maxdepth 1 -type d -name 'libyuv-*' | head -1; }
build_yuv() {
    local target=$1 triple=$2 proc=$3
    local prefix=$DEPS_ROOT/libyuv/$target tc=$DEPS_ROOT/src/toolchain-$target.cmake
    if [ -f "$prefix/.stamp-$YUV_STAMP_VERSION" ]; then
        log "libyuv for $target present"
        return
    fi
    local srcdir
    srcdir=$(yuv_source)
    log "cross-building libyuv for $target"
    write_toolchain "$tc" "$triple" "$proc"
    # libyuv leaves out all its x86 code for a 32-bit compiler that does not promise SSE; with
    # -msse it keeps it and still picks SSE2, SSSE3 or AVX2 paths by what the processor has.
    local flags=
    [ "$target" != win32 ] || flags=-msse
    rm -rf "$DEPS_ROOT/build/libyuv-$target" "$prefix"
    mkdir -p "$DEPS_ROOT/build"
    cmake -S "$srcdir" -B "$DEPS_ROOT/build/libyuv-$target" -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON >"$DEPS_ROOT/build/libyuv-$target.log" 2>&1 &&
    cmake --build "$DEPS_ROOT/build/libyuv-$target" --target yuv -j"$(nproc)" >>"$DEPS_ROOT/build/libyuv-$target.log" 2>&1 ||
        { cat "$DEPS_ROOT/build/libyuv-$target.log" >&2; exit 1; }
    # Its install step wants the tools as well: the library and headers are put in place here.
    mkdir -p "$prefix/lib/cmake/libyuv"
    cp "$DEPS_ROOT/build/libyuv-$target/libyuv.a" "$prefix/lib/"
    cp -r "$srcdir/include" "$prefix/"
    cat > "$prefix/lib/cmake/libyuv/libyuv-config.cmake" <<CFG
add_library(libyuv::yuv-static STATIC IMPORTED)
set_target_properties(libyuv::yuv-static PROPERTIES
    IMPORTED_LOCATION "$prefix/lib/libyuv.a"
    INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
CFG
    touch "$prefix/.stamp-$YUV_STAMP_VERSION"
}

if [ ! -f "$DEPS_ROOT/libyuv/win32/.stamp-$YUV_STAMP_VERSION" ] || \
   [ ! -f "$DEPS_ROOT/libyuv/win64/.stamp-$YUV_STAMP_VERSION" ] || [ -z "$(yuv_source)" ]; then
    need_root
    $SUDO mkdir -p "$DEPS_ROOT/src"
    if [ -z "$(yuv_source)" ]; then
        log "fetching the libyuv source package"
        (cd "$DEPS_ROOT/src" && apt-get source -q libyuv >/dev/null) || {
            $SUDO apt-get update -q && (cd "$DEPS_ROOT/src" && apt-get source -q libyuv >/dev/null)
        }
    fi
    build_yuv win32 i686-w64-mingw32 x86
    build_yuv win64 x86_64-w64-mingw32 AMD64
fi

# The 32-bit product runs only where the kernel executes 32-bit programs.
source "$(dirname "$0")/wine-env.sh"
reason=$(wine32_missing_reason)
if [ -z "$reason" ]; then
    log "32-bit programs run: $("$WINE32_LOADER" --version)"
else
    log "32-bit programs cannot run: $reason; only the 64-bit build runs here"
fi

log "done"
