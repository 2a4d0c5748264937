#!/usr/bin/env bash
# Checks the built .deb: its name, control fields, the dependencies dpkg-shlibdeps found, and
# that it holds exactly the expected files, owned by root with the right modes, and the
# project's copyright file.
# usage: check-deb.sh OUTPUT_DIR WITH_IMPORT PROJECT_VERSION BUILD_DIR SOURCE_DIR APP_ID QT_MAJOR
set -euo pipefail
output=$1 with_import=$2 version=$3 build=$4 source_dir=$5 app_id=$6 qt=$7
# The maintainer is a cache setting of the build.
maintainer=$(sed -n 's/^MESHALON_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
source "$(dirname "$0")/common.sh"

arch=$(dpkg --print-architecture)
deb=$output/meshalon_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    echo "FAIL: no $deb; the folder holds:" >&2
    ls "$output" >&2
    exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = meshalon ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"

depends=$(field Depends)
echo "Depends: $depends"
# One package name a line, versions dropped; alternatives (a | b) count each.
depends_names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/([^)]*)//; s/^ *//; s/ *$//')
depends_on() { echo "$depends_names" | grep -Eqx "$1"; }
# The toolkit the build chose, and only that one.
if [ "$qt" = 6 ]; then
    depends_on 'libqt6widgets6(t64)?' || fail "Depends lacks the Qt 6 widgets library"
    depends_on 'libqt6openglwidgets6(t64)?' || fail "Depends lacks the Qt 6 OpenGL widgets library"
    other='libqt5.*'
else
    depends_on 'libqt5widgets5(t64)?' || fail "Depends lacks the Qt 5 widgets library"
    other='libqt6.*'
fi
if depends_on "$other"; then
    fail "Depends names the other toolkit: $(echo "$depends_names" | grep -Ex "$other" | tr '\n' ' ')"
fi
depends_on 'libglu1-mesa' || fail "Depends lacks GLU (libglu1-mesa)"
depends_on 'libc6' || fail "Depends lacks libc6"
if [ "$with_import" = 1 ]; then
    depends_on 'libassimp[0-9a-z]*' || fail "Depends lacks assimp, which meshalon-import links"
fi

# Lines of dpkg-deb -c: mode owner/group size date time ./path
listing=$(dpkg-deb -c "$deb")
packed=$(echo "$listing" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
expected=$(meshalon_expected_files "$with_import" "$app_id")
check_file_list packed "$packed" "$expected"
echo "$listing" | awk '$2 != "root/root" { bad = 1; print "FAIL: not owned by root: " $0 } END { exit bad }' >&2 ||
    failures=$((failures + 1))
echo "$listing" | awk '
    $1 ~ /^d/ { next }
    $6 ~ /^\.\/usr\/bin\// { if ($1 != "-rwxr-xr-x") { bad = 1; print "FAIL: mode " $1 " of " $6 } next }
    $1 != "-rw-r--r--" { bad = 1; print "FAIL: mode " $1 " of " $6 }
    END { exit bad }' >&2 || failures=$((failures + 1))

dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/meshalon/copyright |
    cmp -s - "$source_dir/packaging/copyright" ||
    fail "the packed usr/share/doc/meshalon/copyright is not packaging/copyright"

[ "$failures" -eq 0 ] || exit 1
echo "$deb is complete: $(echo "$expected" | wc -l) files"
