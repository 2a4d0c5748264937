#!/usr/bin/env bash
# Checks that an install holds exactly the expected files, with the right modes, and that the
# desktop file, metainfo and icon name each other consistently.
# usage: check-installed-files.sh DESTDIR WITH_IMPORT PROJECT_VERSION APP_ID
set -euo pipefail
destdir=$1 with_import=$2 version=$3 app_id=$4
source "$(dirname "$0")/common.sh"

installed=$(cd "$destdir" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(meshalon_expected_files "$with_import" "$app_id")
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
grep -q '<project_license>MIT</project_license>' "$metainfo" ||
    fail "metainfo does not give the project's licence as MIT"
newest_release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[ "$newest_release" = "$version" ] ||
    fail "metainfo's newest release is '$newest_release', the project is at $version"

xmllint --noout "$icon" || fail "icon is not well-formed XML"
[ "$(xmllint --xpath 'local-name(/*)' "$icon")" = svg ] || fail "icon's root element is not svg"

for page in "$destdir"/usr/share/man/man1/*.gz; do
    gzip -t "$page" || fail "$page is not a gzip file"
    gzip -dc "$page" | grep -q "^\.TH .*\"Meshalon $version\"" ||
        fail "$page does not carry version $version"
done

[ "$failures" -eq 0 ] || exit 1
echo "install tree is complete: $(echo "$expected" | wc -l) files"
