#!/usr/bin/env bash
# Opens the compiled manual as an archive on the host (extract_chmLib of Debian's libchm-bin,
# which shares no code with the compiler) and checks that it holds every page and picture of
# the sources unchanged, the table of contents and the index that the help viewer is told
# about, and that every page the contents, the index and the pages link to is inside.
# Usage: tests/checks/check-manual.sh CameraEN.chm SOURCE_FOLDER
set -uo pipefail

chm=${1:?compiled manual}
sources=${2:?folder of the manual sources}
check_name="check-manual"
# shellcheck source=tests/checks/failures.sh
source "$(dirname "$0")/failures.sh"

command -v extract_chmLib >/dev/null || { echo "[check-manual] extract_chmLib missing (libchm-bin)" >&2; exit 1; }
[ -s "$chm" ] || { echo "[check-manual] no manual at $chm" >&2; exit 1; }
project=$sources/CameraEN.hhp
[ -f "$project" ] || { echo "[check-manual] no project file $project" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! extract_chmLib "$chm" "$out" >/dev/null 2>&1 || [ -z "$(ls -A "$out")" ]; then
    echo "[check-manual] $chm does not open as a compiled help archive" >&2
    exit 1
fi

option() { sed -n "s/^$1=//p" "$project" | tr -d '\r' | head -1; }
contents=$(option 'Contents file')
index=$(option 'Index file')
default_topic=$(option 'Default topic')
[ -n "$contents" ] && [ -n "$index" ] && [ -n "$default_topic" ] ||
    fail "the project names no contents file, index file or default topic"

# Every page, picture and listed file of the sources, byte for byte.
pages=0
while IFS= read -r file; do
    rel=${file#"$sources"/}
    if [ ! -f "$out/$rel" ]; then
        fail "$rel is not in the archive"
    elif ! cmp -s "$file" "$out/$rel"; then
        fail "$rel differs from its source"
    fi
    case $rel in *.htm) pages=$((pages + 1)) ;; esac
done < <(find "$sources" -type f \( -name '*.htm' -o -name '*.png' -o -name '*.css' -o -name '*.hhc' -o -name '*.hhk' \) | sort)
while IFS= read -r listed; do
    [ -f "$out/$listed" ] || fail "$listed (listed in the project) is not in the archive"
done < <(sed -n '/^\[FILES\]/,/^\[/p' "$project" | tr -d '\r' | grep -v '^\[' | grep -v '^$')

# The viewer finds the contents and the index through the archive's system file.
for named in "$contents" "$index" "$default_topic"; do
    [ -f "$out/$named" ] || fail "$named is not in the archive"
    grep -aqF "$named" "$out/#SYSTEM" 2>/dev/null || fail "the archive's system file does not name $named"
done

# A link target (page, page#anchor) inside the archive, relative to the linking file's folder.
check_target() {
    local from=$1 target=$2 page anchor folder
    case $target in http:* | https:* | mailto:* | ms-its:* | javascript:*) return ;; esac
    page=${target%%#*}
    anchor=
    [ "$page" != "$target" ] && anchor=${target#*#}
    folder=$(dirname "$from")
    if [ -z "$page" ]; then
        page=$from
    elif [ "$folder" != . ]; then
        page=$folder/$page
    fi
    if [ ! -f "$out/$page" ]; then
        fail "$from links $target: $page is not in the archive"
    elif [ -n "$anchor" ] && ! grep -qE "(id|name)=\"$anchor\"" "$out/$page"; then
        fail "$from links $target: no anchor $anchor in $page"
    fi
}

# The table of contents and the index: each entry's page is there, and every page is in the contents.
entries() { grep -oiE '<param name="Local" value="[^"]*"' "$out/$1" | sed -E 's/.*value="([^"]*)"/\1/I'; }
for list in "$contents" "$index"; do
    [ -f "$out/$list" ] || continue
    n=0
    while IFS= read -r target; do
        check_target "$list" "$target"
        n=$((n + 1))
    done < <(entries "$list")
    [ "$n" -gt 0 ] || fail "$list has no entries"
    echo "[check-manual] $list: $n entries"
done
if [ -f "$out/$contents" ]; then
    listed_pages=$(entries "$contents" | sed 's/#.*//' | sort -u)
    while IFS= read -r file; do
        rel=${file#"$sources"/}
        grep -qxF "$rel" <<<"$listed_pages" || fail "$rel is not in the table of contents"
    done < <(find "$sources" -type f -name '*.htm' | sort)
fi
if [ -f "$out/$index" ]; then
    keywords=$(grep -ciE '<param name="Name"' "$out/$index")
    [ "$keywords" -ge "$pages" ] || fail "the index has $keywords keywords for $pages pages"
fi

# Every link and picture of every page.
links=0
while IFS= read -r file; do
    rel=${file#"$out"/}
    while IFS= read -r target; do
        check_target "$rel" "$target"
        links=$((links + 1))
    done < <(grep -oE '(href|src)="[^"]*"' "$file" | sed -E 's/^(href|src)="([^"]*)"$/\2/')
done < <(find "$out" -type f -name '*.htm' | sort)

echo "[check-manual] $(basename "$chm"): $pages pages, $links links, $failures failures"
[ "$failures" -eq 0 ]
