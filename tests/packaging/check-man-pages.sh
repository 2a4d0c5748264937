#!/usr/bin/env bash
# Formats every installed man page with groff and fails on any warning it gives.
# usage: check-man-pages.sh DESTDIR
set -euo pipefail
status=0
for page in "$1"/usr/share/man/man1/*.1.gz; do
    warnings=$(gzip -dc "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
    if [ -n "$warnings" ]; then
        echo "FAIL: ${page##*/}:" >&2
        echo "$warnings" >&2
        status=1
    else
        echo "ok: ${page##*/}"
    fi
done
exit $status
