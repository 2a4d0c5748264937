#!/usr/bin/env bash
# Runs lintian, pedantic, on every .deb in OUTPUT_DIR: an error or a warning fails, and so does
# lintian failing to run; what it only notes (I:, P:) is printed.
# usage: check-lintian.sh OUTPUT_DIR
set -euo pipefail
debs=("$1"/*.deb)
status=0
report=$(lintian --fail-on none --pedantic --display-info "${debs[@]}" 2>&1) || status=$?
# Its word on being run as root is no finding about the packages.
report=$(echo "$report" | grep -v '^running with root privileges is not recommended!$' || true)
[ -z "$report" ] || echo "$report"
if [ "$status" -ne 0 ]; then
    echo "FAIL: lintian ended with status $status" >&2
    exit 1
fi
if echo "$report" | grep -q '^[EW]: '; then
    echo "FAIL: lintian finds errors or warnings in ${debs[*]##*/}" >&2
    exit 1
fi
echo "lintian --pedantic: no error or warning in ${debs[*]##*/}"
