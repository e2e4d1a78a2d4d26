#!/usr/bin/env bash
# The manual pages in docs/: each formats without a groff warning, and every
# page one of them names under "СМ. ТАКЖЕ" as ours (korvala...) is there too.
#   check_man_pages.sh <docs folder>
set -euo pipefail
docs=$1
if ! command -v groff > /dev/null; then
    echo "SKIPPED: groff is not installed (package groff-base)"
    exit 0
fi
fail=0
for page in "$docs"/*.1; do
    warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -K utf-8 -ww -z "$page" 2>&1 || true)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        fail=1
    fi
    # ".BR korvala (1)" and the like.
    for named in $(sed -n 's/^\.BR \(korvala[a-z-]*\) (1).*/\1/p' "$page"); do
        if [ ! -f "$docs/$named.1" ]; then
            echo "$page names $named(1), which is not in $docs"
            fail=1
        fi
    done
done
exit $fail
