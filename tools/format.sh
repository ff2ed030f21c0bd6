#!/bin/sh
# Lays out every C and C++ source of the tree in the house style of
# .clang-format: the tracked *.cpp, *.cc, *.h and *.inc files, hand-kept and
# generated alike (the flex and bison inputs are not C++ and are left alone).
#
#   tools/format.sh           formats them in place and names each file it changed
#   tools/format.sh --check   changes nothing; names each file that is not laid
#                             out in the style and exits with 1 if there is one
#   tools/format.sh [--check] FILE...   the same for the files named (paths
#                             from the top of the tree) instead of all
#
# The style is written for clang-format 14 as Debian ships it (package
# clang-format, which tools/install-deps.sh installs). Another version may lay
# some constructs out differently and so report files as unformatted that
# version 14 accepts. CLANG_FORMAT=/path/to/clang-format chooses the binary.
set -eu
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = --check ]; then
    check=1
    shift
fi
case "${1:-}" in
    -*) echo "usage: $0 [--check] [FILE...]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! version=$("$clang_format" --version 2>/dev/null); then
    echo "$0: cannot run $clang_format; install clang-format 14 (tools/install-deps.sh) or set CLANG_FORMAT" >&2
    exit 2
fi
case "$version" in
    *" version 14."*) ;;
    *) echo "$0: note: the style is kept with clang-format 14; $clang_format is: $version" >&2 ;;
esac
if [ ! -f .clang-format ]; then
    echo "$0: no .clang-format at the top of the tree" >&2
    exit 2
fi

# The files named, else the tracked sources; outside a git checkout, the same
# kinds of file outside the build folders.
list=$(mktemp)
formatted=$(mktemp)
trap 'rm -f "$list" "$formatted"' EXIT
if [ "$#" -gt 0 ]; then
    for file in "$@"; do
        if [ ! -f "$file" ]; then
            echo "$0: no file $file" >&2
            exit 2
        fi
        echo "$file"
    done >"$list"
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- '*.cpp' '*.cc' '*.h' '*.inc' >"$list"
else
    find . \( -name build -o -name '.*' ! -name . \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.inc' \) -print \
        | sed 's|^\./||' | LC_ALL=C sort >"$list"
fi

total=0
differing=0
while IFS= read -r file; do
    [ -f "$file" ] || continue # deleted in the work tree but still tracked
    total=$((total + 1))
    if ! "$clang_format" --style=file "$file" >"$formatted"; then
        echo "$0: $clang_format failed on $file" >&2
        exit 2
    fi
    if ! cmp -s "$formatted" "$file"; then
        differing=$((differing + 1))
        echo "$file"
        # Written through the existing file, which keeps its mode.
        [ "$check" -eq 1 ] || cat "$formatted" >"$file"
    fi
done <"$list"

if [ "$check" -eq 1 ]; then
    if [ "$differing" -ne 0 ]; then
        echo "$differing of $total C/C++ sources are not formatted; tools/format.sh formats them" >&2
        exit 1
    fi
    echo "all $total C/C++ sources are formatted"
else
    echo "formatted $total C/C++ sources, $differing of them changed"
fi
