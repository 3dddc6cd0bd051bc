# Sourced by configure-build.sh (after setting $root). Compiles through ccache when it is
# installed, with its cache kept outside the clone, so a fresh clone or a wiped build folder
# reuses what an earlier build compiled. Paths under the clone are hashed relative to it, so
# clones in other folders share the cache. ORVANTA_CCACHE=0 turns it off; ORVANTA_CCACHE_DIR
# moves the cache.
compiler_launcher=
if [ "${ORVANTA_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null 2>&1; then
    export CCACHE_DIR=${ORVANTA_CCACHE_DIR:-/var/cache/orvanta/ccache}
    export CCACHE_BASEDIR=$root
    export CCACHE_NOHASHDIR=true
    export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
    if mkdir -p "$CCACHE_DIR" 2>/dev/null && [ -w "$CCACHE_DIR" ]; then compiler_launcher=ccache; fi
fi
