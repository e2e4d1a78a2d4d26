#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the program and korvala-batch with
# their manual pages, the help page, every example, the desktop entry, the mime type,
# the metainfo and the icons land by the GNU layout, and the launcher starts
# the program in the help page's folder.
#   check_install.sh <cmake> <build folder> <source folder> <scratch folder>
set -euo pipefail
cmake=$1 build=$2 source=$3 scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/prefix"
if ! "$cmake" --install "$build" --prefix "$prefix" > "$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    exit 1
fi

fail=0
problem() { echo "$*"; fail=1; }
same() { # <installed> <source>
    if [ ! -f "$prefix/$1" ]; then
        problem "not installed: $1"
    elif ! cmp -s "$prefix/$1" "$2"; then
        problem "differs from the source: $1"
    fi
}

[ -x "$prefix/bin/korvala" ] || problem "not installed: bin/korvala"
[ -x "$prefix/bin/korvala-batch" ] || problem "not installed: bin/korvala-batch"
for page in korvala korvala-batch; do
    man_page="$prefix/share/man/man1/$page.1.gz"
    if [ ! -f "$man_page" ]; then
        problem "not installed: share/man/man1/$page.1.gz"
    elif ! gzip -dc "$man_page" | cmp -s - "$source/docs/$page.1"; then
        problem "differs from the source: share/man/man1/$page.1.gz"
    fi
done
same share/korvala/Dobran.htm "$source/resources/Dobran.htm"
for example in "$source"/examples/*.dbr; do
    same "share/korvala/examples/$(basename "$example")" "$example"
done
same share/mime/packages/korvala.xml "$source/resources/desktop/korvala-mime.xml"
same share/metainfo/org.korvala.Korvala.metainfo.xml \
    "$source/resources/desktop/org.korvala.Korvala.metainfo.xml"
same share/icons/hicolor/scalable/apps/korvala.svg "$source/resources/icons/korvala.svg"
for icon in "$source"/resources/desktop/icons/*/korvala.png; do
    size=$(basename "$(dirname "$icon")")
    same "share/icons/hicolor/$size/apps/korvala.png" "$icon"
done

entry="$prefix/share/applications/korvala.desktop"
if [ ! -f "$entry" ]; then
    problem "not installed: share/applications/korvala.desktop"
else
    path=$(sed -n 's/^Path=//p' "$entry")
    [ "$path" = "$prefix/share/korvala" ] || problem "the launcher's Path is '$path'"
    [ -f "$path/Dobran.htm" ] || problem "no Dobran.htm in the launcher's folder '$path'"
    grep -qx 'Exec=korvala %f' "$entry" || problem "unexpected Exec line in the desktop entry"
fi
exit $fail
