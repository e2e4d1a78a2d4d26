#!/usr/bin/env bash
# tools/test checks the formatting of every folder of C++ sources: each
# top-level folder holding a .cpp or .h file is on its list.
#   check_format_coverage.sh <source folder>
set -euo pipefail
source=$1
listed=$(sed -n 's/^find \(.*\) \\( -name .*/\1/p' "$source/tools/test")
if [ -z "$listed" ]; then
    echo "tools/test has no format check listing its folders"
    exit 1
fi
fail=0
for folder in "$source"/*/; do
    name=$(basename "$folder")
    case "$name" in build*) continue ;; esac
    if [ -n "$(find "$folder" \( -name '*.cpp' -o -name '*.h' \) -print -quit)" ] &&
        ! grep -qw -- "$name" <<< "$listed"; then
        echo "tools/test does not check the formatting of $name/"
        fail=1
    fi
done
exit $fail
