# Sourced by the packaging checks.

# fail MESSAGE: reports one failed check; the script ends in failure once all have run.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The files an install under /usr must hold, one a line, relative to the root. $1 is 1 when
# meshalon-import was built; $2 is the application id, which names the desktop files.
meshalon_expected_files() {
    local app_id=$2
    {
        echo usr/bin/meshalon
        echo usr/share/man/man1/meshalon.1.gz
        echo "usr/share/applications/$app_id.desktop"
        echo "usr/share/metainfo/$app_id.metainfo.xml"
        echo "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
        echo usr/share/doc/meshalon/copyright
        if [ "$1" = 1 ]; then
            echo usr/bin/meshalon-import
            echo usr/share/man/man1/meshalon-import.1.gz
        fi
    } | LC_ALL=C sort
}

# check_file_list WHAT ACTUAL EXPECTED: the two lists of files, one a line, must be the same.
check_file_list() {
    if [ "$2" != "$3" ]; then
        fail "$1 files differ from the expected ones (< expected, > $1):"
        diff <(echo "$3") <(echo "$2") >&2 || true
    fi
}
