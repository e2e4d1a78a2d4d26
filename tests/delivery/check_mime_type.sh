#!/usr/bin/env bash
# The shared-mime-info declaration: update-mime-database takes it, *.dbr files
# get the description type, and that type is a kind of plain text.
#   check_mime_type.sh <korvala-mime.xml> <scratch folder>
set -euo pipefail
xml=$1 scratch=$2

if ! command -v update-mime-database > /dev/null; then
    echo "SKIPPED: update-mime-database is not installed (Debian package shared-mime-info)"
    exit 0
fi
rm -rf "$scratch"
mkdir -p "$scratch/mime/packages"
cp "$xml" "$scratch/mime/packages/korvala.xml"
XDG_DATA_DIRS="$scratch" update-mime-database "$scratch/mime"

fail=0
expect() { # <file> <line>
    if ! grep -qxF -- "$2" "$scratch/mime/$1"; then
        echo "missing in $1: $2"
        fail=1
    fi
}
expect globs "application/x-korvala-net:*.dbr"
expect subclasses "application/x-korvala-net text/plain"
expect types "application/x-korvala-net"
exit $fail
