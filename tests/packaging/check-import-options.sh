#!/usr/bin/env bash
# The importer's man page names every option of its option table and no other: an entry under
# OPTIONS for each option that the binary's --help prints from the table, and no long option
# anywhere in the page that the table lacks.
# usage: check-import-options.sh MAN_PAGE.gz IMPORTER
set -euo pipefail
page=$1
importer=$2

# Each entry of the usage's "Options:" part starts "  -": its names end at the help beside it.
table=$("$importer" --help | sed -n '/^Options:/,/^$/p' | grep -E '^  -' |
    sed -e 's/^  //' -e 's/  .*//' | grep -oE -- '--?[a-z][a-z-]*' | sort -u)
if [ -z "$table" ]; then
    echo "FAIL: no options in the output of $importer --help" >&2
    exit 1
fi

# The page writes a hyphen as \-; an entry is the tag line after each .TP under OPTIONS (the
# values of --fit are tags too, but no option). The examples' cmake lines are cmake's options.
text=$(gzip -dc "$page" | sed 's/\\-/-/g')
entries=$(printf '%s\n' "$text" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -A1 -E '^\.TP' |
    grep -E '^\.B' | grep -oE -- '(^| |")--?[a-z][a-z-]*' | tr -d ' "' | sort -u)
named=$(printf '%s\n' "$text" | grep -v '^cmake ' | grep -oE -- '--[a-z][a-z-]*' | sort -u)

status=0
missing=$(comm -23 <(printf '%s\n' "$table") <(printf '%s\n' "$entries"))
extra=$(comm -13 <(printf '%s\n' "$table") <(printf '%s\n' "$entries"))
unknown=$(comm -13 <(printf '%s\n' "$table") <(printf '%s\n' "$named"))
if [ -n "$missing" ]; then
    echo "FAIL: options with no entry in ${page##*/}:" $missing >&2
    status=1
fi
if [ -n "$extra" ] || [ -n "$unknown" ]; then
    echo "FAIL: options in ${page##*/} that meshalon-import does not take:" \
        $(printf '%s\n' $extra $unknown | sort -u) >&2
    status=1
fi
[ $status -eq 0 ] && echo "ok: ${page##*/} names the options" $table
exit $status
