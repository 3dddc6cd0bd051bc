#!/usr/bin/env bash
# Fails when code of the two deliverables copies or formats into a buffer without a bound.
# Bounded forms only: snprintf/vsnprintf, swprintf with a count, StringCch*, std::string, or
# copies with an explicit length checked against the buffer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pattern='\b(strcpy|strcat|sprintf|vsprintf|wcscpy|wcscat|lstrcpy[AW]?|lstrcat[AW]?|wsprintf[AW]?|wvsprintf[AW]?|StrCpy[AW]?|StrCat[AW]?|_stprintf|_tcscpy|_tcscat|_mbscpy|_mbscat|gets)[[:space:]]*\('
found=$(cd "$root" && grep -rnE "$pattern" --include='*.c' --include='*.cpp' --include='*.h' \
    app twain media imaging resources 2>/dev/null || true)
if [ -n "$found" ]; then
    echo "[build] unbounded copy or format into a buffer (use snprintf or a bounded copy):" >&2
    echo "$found" >&2
    exit 1
fi
