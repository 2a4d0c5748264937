#!/usr/bin/env bash
# Installs the build tree under /usr into a fresh DESTDIR, as a distribution's package build does.
# usage: install-tree.sh CMAKE BUILD_DIR DESTDIR
set -euo pipefail
cmake=$1 build=$2 destdir=$3
rm -rf "$destdir"
DESTDIR="$destdir" "$cmake" --install "$build" --prefix /usr
