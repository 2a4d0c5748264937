#!/usr/bin/env bash
# The importer's man page says what its --help says of every option: an entry under OPTIONS for
# each option --help prints, with the same names and value, whose text begins with the words of
# its help, defaults included; no entry and no long option anywhere in the page that --help lacks.
# usage: check-import-options.sh MAN_PAGE.gz IMPORTER
set -euo pipefail
page=$1
importer=$2

# "NAMES<tab>TEXT" a line, from the usage's "Options:" part: an entry starts "  -", its help
# starts in column 24 beside its names, or on the next line for long names, and goes on in
# lines that start with spaces.
help_entries() {
    "$importer" --help | sed -n '/^Options:/,/^$/p' | awk '
        function flush() { if (names != "") print names "\t" text; names = ""; text = "" }
        function add(words) { sub(/^ +/, "", words); if (words != "") text = text (text == "" ? "" : " ") words }
        /^  -/ {
            flush()
            if (length($0) > 23 && substr($0, 23, 1) == " ") {
                names = substr($0, 3, 20); sub(/ +$/, "", names); add(substr($0, 24))
            } else names = substr($0, 3)
            next
        }
        /^   / { add($0) }
        END { flush() }'
}

# The same from the page's OPTIONS: an entry is a .TP outside .RS/.RE, its tag line the names,
# the lines up to the next entry its text, with the fonts and escapes taken out.
man_entries() {
    gzip -dc "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | sed '1d;$d' | awk '
        # The words of a macro line, joined by a space (.B, .I) or run together (.BR, .BI, ...).
        function words(line, together,   out, i, c, quoted, word, n) {
            out = ""; word = ""; quoted = 0; n = 0
            for (i = 1; i <= length(line); i++) {
                c = substr(line, i, 1)
                if (c == "\"") { quoted = !quoted; continue }
                if (c == " " && !quoted) {
                    if (word != "") { out = out (n++ && !together ? " " : "") word; word = "" }
                    continue
                }
                word = word c
            }
            if (word != "") out = out (n++ && !together ? " " : "") word
            return out
        }
        function flush() { if (names != "") print names "\t" text; names = ""; text = "" }
        function plain(s) {
            gsub(/\\f[BIRP]/, "", s); gsub(/\\-/, "-", s); gsub(/\\&/, "", s); gsub(/\\e/, "\\", s)
            return s
        }
        /^\.RS/ { depth++; next }
        /^\.RE/ { depth--; next }
        /^\.TP/ { if (depth == 0) { flush(); tag = 1 }; next }
        {
            if ($0 ~ /^\.(B|I|SM) /) s = words(substr($0, index($0, " ") + 1), 0)
            else if ($0 ~ /^\.(BR|BI|IR|RB|RI|IB) /) s = words(substr($0, index($0, " ") + 1), 1)
            else if ($0 ~ /^\./) next
            else s = $0
            s = plain(s)
            if (tag) { if (names == "") names = s; tag = 0; next }
            if (names != "") text = text (text == "" ? "" : " ") s
        }
        END { flush() }'
}

declare -A help man
while IFS=$'\t' read -r names text; do help[$names]=$text; done < <(help_entries)
while IFS=$'\t' read -r names text; do man[$names]=$text; done < <(man_entries)
if [ ${#help[@]} -eq 0 ]; then
    echo "FAIL: no options in the output of $importer --help" >&2
    exit 1
fi

status=0
for names in "${!help[@]}"; do
    if [ -z "${man[$names]+set}" ]; then
        echo "FAIL: no entry '$names' under OPTIONS in ${page##*/}" >&2
        status=1
        continue
    fi
    # The page's sentence starts with a capital.
    words=${help[$names]}
    words=${words^}
    if [ "${man[$names]:0:${#words}}" != "$words" ]; then
        echo "FAIL: the entry '$names' in ${page##*/} does not begin with the words of --help:" >&2
        echo "  --help: $words" >&2
        echo "  page:   ${man[$names]:0:${#words}}" >&2
        status=1
    fi
done
for names in "${!man[@]}"; do
    if [ -z "${help[$names]+set}" ]; then
        echo "FAIL: an entry '$names' in ${page##*/} that --help does not print" >&2
        status=1
    fi
done
# Any long option the page names, beside the examples' cmake lines, is one --help prints.
long_options=$(printf '%s\n' "${!help[@]}" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
named=$(gzip -dc "$page" | sed 's/\\-/-/g' | grep -v '^cmake ' | grep -oE -- '--[a-z][a-z-]*' |
    sort -u)
unknown=$(comm -13 <(printf '%s\n' "$long_options") <(printf '%s\n' "$named"))
if [ -n "$unknown" ]; then
    echo "FAIL: options in ${page##*/} that meshalon-import does not take: ${unknown//$'\n'/ }" >&2
    status=1
fi
[ $status -eq 0 ] && echo "ok: ${page##*/} says what --help says of ${long_options//$'\n'/ }"
exit $status
