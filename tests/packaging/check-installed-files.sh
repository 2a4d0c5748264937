#!/usr/bin/env bash
# Checks that an install holds exactly the files of the packages, with the right modes; that the
# desktop file, metainfo and icon name each other consistently; and that each metainfo provides
# the programs of its package.
# usage: check-installed-files.sh DESTDIR WITH_IMPORT PROJECT_VERSION APP_ID IMPORT_APP_ID
set -euo pipefail
destdir=$1 with_import=$2 version=$3 app_id=$4 import_app_id=$5
# shellcheck source-path=SCRIPTDIR
source "$(dirname "$0")/common.sh"

installed=$(cd "$destdir" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(for package in $(meshalon_packages "$with_import"); do
    meshalon_package_files "$package" "$app_id" "$import_app_id"
done | LC_ALL=C sort)
check_file_list installed "$installed" "$expected"

for file in $expected; do
    [ -f "$destdir/$file" ] || continue
    case $file in
    usr/bin/*) [ -x "$destdir/$file" ] || fail "$file is not executable" ;;
    *) [ ! -x "$destdir/$file" ] || fail "$file should not be executable" ;;
    esac
done

desktop=$destdir/usr/share/applications/$app_id.desktop
metainfo=$destdir/usr/share/metainfo/$app_id.metainfo.xml
icon=$destdir/usr/share/icons/hicolor/scalable/apps/$app_id.svg
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }

[ "$(desktop_key Name)" = Meshalon ] || fail "desktop Name is '$(desktop_key Name)'"
[ "$(desktop_key Categories)" = "Graphics;3DGraphics;Viewer;" ] ||
    fail "desktop Categories is '$(desktop_key Categories)'"
[ -n "$(desktop_key Comment)" ] || fail "desktop file has no Comment"
exec_command=$(desktop_key Exec)
[ -x "$destdir/usr/bin/${exec_command%% *}" ] || fail "desktop Exec '$exec_command' is not installed"
[ "$(desktop_key Icon)" = "$app_id" ] || fail "desktop Icon '$(desktop_key Icon)' is not $app_id"

grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "metainfo launchable does not name $app_id.desktop"
grep -q '<screenshot type="default">' "$metainfo" || fail "metainfo has no default screenshot"

# Each package's metainfo: its id, the project's licence and newest release, and the programs
# it provides, which are those the package installs.
for package in $(meshalon_packages "$with_import"); do
    files=$(meshalon_package_files "$package" "$app_id" "$import_app_id")
    metainfo=$destdir/$(echo "$files" | grep '^usr/share/metainfo/')
    id=$(basename "$metainfo" .metainfo.xml)
    [ "$(xmllint --xpath 'string(/component/id)' "$metainfo")" = "$id" ] ||
        fail "$package: the metainfo's id is not $id"
    [ "$(xmllint --xpath 'string(/component/project_license)' "$metainfo")" = MIT ] ||
        fail "$package: the metainfo does not give the project's licence as MIT"
    newest_release=$(xmllint --xpath 'string(/component/releases/release[1]/@version)' "$metainfo")
    [ "$newest_release" = "$version" ] ||
        fail "$package: the metainfo's newest release is '$newest_release', the project is at $version"
    provided=$(xmllint --xpath '/component/provides/binary' "$metainfo" |
        sed 's|</binary>|\n|g; s|<binary>||g' | sed '/^$/d' | LC_ALL=C sort)
    programs=$(echo "$files" | sed -n 's|^usr/bin/||p')
    [ "$provided" = "$programs" ] ||
        fail "$package: the metainfo provides '$provided', the package installs '$programs'"
done

xmllint --noout "$icon" || fail "icon is not well-formed XML"
[ "$(xmllint --xpath 'local-name(/*)' "$icon")" = svg ] || fail "icon's root element is not svg"

for page in "$destdir"/usr/share/man/man1/*.gz; do
    gzip -t "$page" || fail "$page is not a gzip file"
    gzip -dc "$page" | grep -q "^\.TH .*\"Meshalon $version\"" ||
        fail "$page does not carry version $version"
done

[ "$failures" -eq 0 ] || exit 1
echo "install tree is complete: $(echo "$expected" | wc -l) files"
