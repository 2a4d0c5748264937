#!/usr/bin/env bash
# Packs the build tree into a .deb in a fresh folder, as `cpack -G DEB` in the build folder does.
# usage: build-deb.sh CPACK BUILD_DIR OUTPUT_DIR
set -euo pipefail
cpack=$1 build=$2 output=$3
rm -rf "$output"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$output"
