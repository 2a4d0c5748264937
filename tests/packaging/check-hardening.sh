#!/usr/bin/env bash
# Checks every program in the .debs of OUTPUT_DIR with hardening-check for Debian's hardening
# flags: PIE, stack protector, fortify, RELRO and immediate binding. Control flow protection is
# not among the flags dpkg-buildflags gives here, and is not asked for.
# usage: check-hardening.sh OUTPUT_DIR
set -euo pipefail
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
status=0
for deb in "$1"/*.deb; do
    dpkg-deb -x "$deb" "$unpacked/${deb##*/}"
    for program in "$unpacked/${deb##*/}"/usr/bin/*; do
        options=(--nocfprotection)
        # The viewer calls no function whose buffer's size fortify knows at compile time: its
        # only candidates, memcpy and memmove of growing vectors, are of sizes known when run,
        # and hardening-check takes a program with none protected for one built without the
        # flag. The importer, built with the same flags, has them.
        [ "${program##*/}" != meshalon ] || options+=(--nofortify)
        echo "${deb##*/}: ${program##*/} (${options[*]})"
        hardening-check "${options[@]}" "$program" | tail -n +2 || status=1
    done
done
[ "$status" -eq 0 ] || echo "FAIL: a program lacks a hardening flag" >&2
exit $status
