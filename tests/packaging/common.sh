# shellcheck shell=bash
# Sourced by the packaging checks.

# fail MESSAGE: reports one failed check; the script ends in failure once all have run.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# meshalon_packages WITH_IMPORT: the Debian packages the build makes, one a line; WITH_IMPORT
# is 1 when meshalon-import was built.
meshalon_packages() {
    echo meshalon
    [ "$1" != 1 ] || echo meshalon-import
}

# meshalon_package_files PACKAGE APP_ID IMPORT_APP_ID: the files PACKAGE holds, one a line,
# relative to the root, as an install under /usr lays them out; the application ids name the
# desktop files and the metainfo.
meshalon_package_files() {
    local package=$1 app_id=$2 import_app_id=$3
    {
        case $package in
        meshalon)
            echo usr/bin/meshalon
            echo usr/share/man/man1/meshalon.1.gz
            echo "usr/share/applications/$app_id.desktop"
            echo "usr/share/metainfo/$app_id.metainfo.xml"
            echo "usr/share/icons/hicolor/scalable/apps/$app_id.svg"
            ;;
        meshalon-import)
            echo usr/bin/meshalon-import
            echo usr/share/man/man1/meshalon-import.1.gz
            echo "usr/share/metainfo/$import_app_id.metainfo.xml"
            ;;
        esac
        echo "usr/share/doc/$package/copyright"
        echo "usr/share/doc/$package/changelog.gz"
    } | LC_ALL=C sort
}

# check_file_list WHAT ACTUAL EXPECTED: the two lists of files, one a line, must be the same.
check_file_list() {
    if [ "$2" != "$3" ]; then
        fail "$1 files differ from the expected ones (< expected, > $1):"
        diff <(echo "$3") <(echo "$2") >&2 || true
    fi
}
