#!/usr/bin/env bash
# Checks the built .debs, one a package: the name, control fields, the dependencies
# dpkg-shlibdeps found (the viewer's without a model reader, the importer's without the
# toolkit), that each holds exactly its files, owned by root with the right modes, and the
# project's copyright file and changelog.
# usage: check-deb.sh OUTPUT_DIR WITH_IMPORT PROJECT_VERSION BUILD_DIR SOURCE_DIR APP_ID
#                     IMPORT_APP_ID QT_MAJOR
set -euo pipefail
output=$1 with_import=$2 version=$3 build=$4 source_dir=$5 app_id=$6 import_app_id=$7 qt=$8
# The maintainer is a cache setting of the build.
maintainer=$(sed -n 's/^MESHALON_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt")
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/common.sh"

arch=$(dpkg --print-architecture)
expected_debs=$(for package in $(meshalon_packages "$with_import"); do
    echo "${package}_${version}_${arch}.deb"
done | LC_ALL=C sort)
check_file_list "the output folder's .deb" "$(cd "$output" && printf '%s\n' *.deb | LC_ALL=C sort)" \
    "$expected_debs"

# The toolkit the build chose, and only that one.
if [ "$qt" = 6 ]; then
    toolkit='libqt6widgets6(t64)?' other_toolkit='libqt5.*'
else
    toolkit='libqt5widgets5(t64)?' other_toolkit='libqt6.*'
fi

for package in $(meshalon_packages "$with_import"); do
    deb=$output/${package}_${version}_${arch}.deb
    [ -f "$deb" ] || continue
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = "$package" ] || fail "$package: Package is '$(field Package)'"
    [ "$(field Version)" = "$version" ] || fail "$package: Version is '$(field Version)'"
    [ "$(field Architecture)" = "$arch" ] || fail "$package: Architecture is '$(field Architecture)'"
    [ "$(field Maintainer)" = "$maintainer" ] || fail "$package: Maintainer is '$(field Maintainer)'"
    [ "$(field Section)" = graphics ] || fail "$package: Section is '$(field Section)'"
    source_package=$(field Source)
    [ "${source_package:-$package}" = meshalon ] ||
        fail "$package: its source package is '${source_package:-$package}', not meshalon"

    depends=$(field Depends)
    echo "$package: Depends: $depends"
    # One package name a line, versions dropped; alternatives (a | b) count each.
    depends_names=$(echo "$depends" | sed 's/[,|]/\n/g' | sed 's/([^)]*)//; s/^ *//; s/ *$//')
    depends_on() { echo "$depends_names" | grep -Eqx "$1"; }
    depends_on 'libc6' || fail "$package: Depends lacks libc6"
    case $package in
    meshalon)
        depends_on "$toolkit" || fail "$package: Depends lacks the Qt $qt widgets library"
        if [ "$qt" = 6 ]; then
            depends_on 'libqt6openglwidgets6(t64)?' ||
                fail "$package: Depends lacks the Qt 6 OpenGL widgets library"
        fi
        depends_on 'libglu1-mesa' || fail "$package: Depends lacks GLU (libglu1-mesa)"
        # Installing the viewer brings in no model reader.
        unwanted='libassimp.*|libmeshoptimizer.*'
        ;;
    meshalon-import)
        depends_on 'libassimp[0-9a-z]*' || fail "$package: Depends lacks assimp"
        depends_on 'libmeshoptimizer[0-9a-z]*' || fail "$package: Depends lacks meshoptimizer"
        # The importer needs neither the toolkit nor OpenGL.
        unwanted='libqt.*|libgl.*|libopengl.*'
        ;;
    esac
    if depends_on "$other_toolkit|$unwanted"; then
        fail "$package: Depends names $(echo "$depends_names" | grep -Ex "$other_toolkit|$unwanted" |
            tr '\n' ' ')"
    fi

    # Lines of dpkg-deb -c: mode owner/group size date time ./path
    listing=$(dpkg-deb -c "$deb")
    packed=$(echo "$listing" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
    check_file_list "$package's packed" "$packed" \
        "$(meshalon_package_files "$package" "$app_id" "$import_app_id")"
    echo "$listing" | awk '$2 != "root/root" { bad = 1; print "FAIL: not owned by root: " $0 } END { exit bad }' >&2 ||
        failures=$((failures + 1))
    echo "$listing" | awk '
        $1 ~ /^d/ { next }
        $6 ~ /^\.\/usr\/bin\// { if ($1 != "-rwxr-xr-x") { bad = 1; print "FAIL: mode " $1 " of " $6 } next }
        $1 != "-rw-r--r--" { bad = 1; print "FAIL: mode " $1 " of " $6 }
        END { exit bad }' >&2 || failures=$((failures + 1))

    docs=./usr/share/doc/$package
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "$docs/copyright" |
        cmp -s - "$source_dir/packaging/copyright" ||
        fail "$package: the packed $docs/copyright is not packaging/copyright"
    changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "$docs/changelog.gz" 2>/dev/null |
        gzip -dc 2>/dev/null) || true
    [ "$changelog" = "$(cat "$source_dir/packaging/changelog")" ] ||
        fail "$package: the packed $docs/changelog.gz is not packaging/changelog"
    newest=$(echo "$changelog" | dpkg-parsechangelog -l - -S Version 2>/dev/null) || true
    [ "$newest" = "$version" ] ||
        fail "$package: the changelog's newest entry is for $newest, the project is at $version"
    echo "$package: $(echo "$packed" | wc -l) files"
done

[ "$failures" -eq 0 ] || exit 1
echo "the packages are complete"
