#!/usr/bin/env bash
# Sets up a Debian/Ubuntu machine, builds Meshalon in Release, then runs it or its tests.
#   tools/dev.sh run    install what is missing, build, start the viewer
#   tools/dev.sh test   install what is missing, build, run every test (under Xvfb without a display)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MESHALON_BUILD_DIR:-$root/build}"

install_missing() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$root/tools/debian-packages.txt")
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

build_release() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMESHALON_WERROR="${MESHALON_WERROR:-OFF}"
    cmake --build "$build" --parallel
}

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

case "${1:-}" in
run)
    install_missing
    build_release
    with_display "$build/meshalon"
    ;;
test)
    install_missing
    build_release
    with_display ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
