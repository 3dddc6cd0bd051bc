#!/usr/bin/env bash
# A module must not load the given system libraries when it loads (their loading is deferred to
# their first use, see media/deferred_libraries.h): none of them may be in its import table.
# Usage: tests/checks/check-deferred-imports.sh OBJDUMP MODULE LIBRARY...
set -uo pipefail
objdump=${1:?objdump} module=${2:?module}
shift 2
imports=$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "[imports] FAIL no import table read from $module"; exit 1; }
failed=0
for library in "$@"; do
    if grep -qx "${library,,}" <<<"$imports"; then
        echo "[imports] FAIL $(basename "$module") imports $library at load"
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "[imports] ok: $(basename "$module") loads none of $* at load ($(echo $imports))"
exit $failed
