# Sourced by the build scripts (after setting $root): configure_build, through the compiler
# cache of compiler-cache.sh.
source "$root/scripts/compiler-cache.sh"

# Configures a build folder when it has not been, or was with another compiler launcher.
configure_build() {  # SOURCE BUILD LOG [cmake arguments...]
    local source=$1 build=$2 log=$3 had=
    shift 3
    [ ! -f "$build/CMakeCache.txt" ] ||
        had=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$build/CMakeCache.txt")
    if [ ! -f "$build/CMakeCache.txt" ] || [ "$had" != "$compiler_launcher" ]; then
        cmake -S "$source" -B "$build" "$@" -DCMAKE_C_COMPILER_LAUNCHER="$compiler_launcher" \
            -DCMAKE_CXX_COMPILER_LAUNCHER="$compiler_launcher" >"$log" 2>&1 || { cat "$log"; exit 1; }
    fi
}
