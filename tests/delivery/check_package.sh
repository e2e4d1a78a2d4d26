#!/usr/bin/env bash
# Builds the Debian package with cpack in a scratch folder and checks what it
# holds and what it asks for: its file list and owners, the fields of its
# control file, the dependencies dpkg-shlibdeps added beside the ones named by
# hand, and that its launcher starts the program beside its help page.
#   check_package.sh <cpack> <build folder> <source folder> <scratch folder> <version>
set -euo pipefail
cpack=$1 build=$2 source=$3 scratch=$4 version=$5

if [ ! -f "$build/CPackConfig.cmake" ]; then
    echo "SKIPPED: packaging is not configured in $build (cmake/Packaging.cmake not included)"
    exit 0
fi
for tool in dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIPPED: $tool is not installed (Debian packages dpkg-dev, file)"
        exit 0
    fi
done

rm -rf "$scratch"
mkdir -p "$scratch"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch" > "$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    exit 1
fi
deb="$scratch/korvala_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ]; then
    echo "no $(basename "$deb"); cpack wrote:"
    ls "$scratch"
    exit 1
fi

fail=0
problem() { echo "$*"; fail=1; }

# dpkg-deb -c: permissions, owner, size, date, time, path.
dpkg-deb -c "$deb" > "$scratch/contents"
awk '{ print $6 }' "$scratch/contents" > "$scratch/paths"
expected=(
    ./usr/bin/korvala
    ./usr/bin/korvala-batch
    ./usr/share/man/man1/korvala.1.gz
    ./usr/share/man/man1/korvala-batch.1.gz
    ./usr/share/korvala/Dobran.htm
    ./usr/share/applications/korvala.desktop
    ./usr/share/mime/packages/korvala.xml
    ./usr/share/metainfo/org.korvala.Korvala.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/korvala.svg
)
for example in "$source"/examples/*.dbr; do
    expected+=("./usr/share/korvala/examples/$(basename "$example")")
done
for icon in "$source"/resources/desktop/icons/*/korvala.png; do
    expected+=("./usr/share/icons/hicolor/$(basename "$(dirname "$icon")")/apps/korvala.png")
done
for path in "${expected[@]}"; do
    grep -qxF -- "$path" "$scratch/paths" || problem "not in the package: $path"
done
files=$(awk '$1 !~ /^d/ { print $6 }' "$scratch/contents" | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(echo "$files"))
[ -z "$unexpected" ] || problem "unexpected files in the package:" $unexpected
awk '$6 !~ /^\.\/usr\// || $6 ~ /^\.\/usr\/local\// { print "outside /usr: " $6 }' \
    "$scratch/contents" | grep . && fail=1
awk '$2 != "root/root" { print "not owned by root: " $6 }' "$scratch/contents" | grep . && fail=1
awk '$1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print "mode " $1 ": " $6 }
     $1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print "mode " $1 ": " $6 }' \
    "$scratch/contents" | grep . && fail=1

# dpkg-deb -I: the control file.
dpkg-deb -I "$deb" > "$scratch/info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvala ] || problem "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || problem "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    problem "Architecture: $(field Architecture)"
for name in Maintainer Description Section Priority Installed-Size; do
    grep -q "^ $name: ." "$scratch/info" || problem "no $name field"
done
names() { field "$1" | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/[[:space:]]//g' | grep .; }
names Depends > "$scratch/depends" || true
# From dpkg-shlibdeps, then the run-time plugins and data named by hand.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxml2 \
    libqt6svg6 libgvc6 qt6-translations-l10n fonts-liberation2 libglpk40; do
    grep -qxF "$package" "$scratch/depends" || problem "Depends lacks $package"
done
names Recommends | grep -qxF xdg-utils || problem "Recommends lacks xdg-utils"

# The unpacked files: a stripped program, and a launcher that starts it in the
# folder of the help page it installs.
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
file -b "$root/usr/bin/korvala" | grep -q ', stripped' || problem "the program is not stripped"
file -b "$root/usr/bin/korvala-batch" | grep -q ', stripped' || problem "korvala-batch is not stripped"
# The companion runs where there is no display: it needs no Qt at all.
if command -v objdump > /dev/null &&
    objdump -p "$root/usr/bin/korvala-batch" | grep -q 'NEEDED.*libQt'; then
    problem "korvala-batch links Qt"
fi
entry="$root/usr/share/applications/korvala.desktop"
if [ -f "$entry" ]; then
    path=$(sed -n 's/^Path=//p' "$entry")
    [ "$path" = /usr/share/korvala ] || problem "the launcher's Path is '$path'"
    [ -f "$root$path/Dobran.htm" ] || problem "the package has no Dobran.htm in '$path'"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/usr/bin/$program" ] || problem "Exec names '$program', not in /usr/bin"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || problem "no icon '$icon'"
    if command -v desktop-file-validate > /dev/null; then
        desktop-file-validate "$entry" || fail=1
    fi
fi
exit $fail
