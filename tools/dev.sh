#!/usr/bin/env bash
# Sets up a Debian/Ubuntu machine, builds Meshalon in Release, then runs it or its tests.
#   tools/dev.sh run    install what is missing, build, start the viewer (on the display)
#   tools/dev.sh test [GROUP...]
#                       install what is missing, build, run every test, or the ctest groups named
#                       (gui, mesh, import, packaging, bench-smoke, fuzz-seeds), under Xvfb
#                       without a display
#   tools/dev.sh view [IMPORTER OPTIONS] MODEL [IMPORTER OPTIONS]
#                       import MODEL with meshalon-import, compile it into a viewer of its own
#                       (build-view/) and start that viewer; build/ keeps the built-in head.
#                       Without MODEL, or when the importer imports nothing (--help), only
#                       the importer runs. Two calls at once take turns.
#   tools/dev.sh sanitize
#                       the same tests, built with clang, AddressSanitizer, LeakSanitizer and UBSan
#   tools/dev.sh fuzz [SECONDS [NAME...]]
#                       build the libFuzzer targets (tests/fuzz) and run each, or those named
#                       (loader, differential, journal, scene, import, wire), for SECONDS
#                       (60)
#   tools/dev.sh soak   build in Release, run the soak tests (ctest label soak) and print figures
# The builds are CMakePresets.json's (viewer, release, sanitize, fuzz); MESHALON_BUILD_DIR,
# MESHALON_SANITIZE_BUILD_DIR, MESHALON_FUZZ_BUILD_DIR, MESHALON_IMPORT_BUILD_DIR and
# MESHALON_VIEW_BUILD_DIR move their folders.
# MESHALON_QT=6 builds against Qt 6 instead of Qt 5 (the default), with the presets ending in
# -qt6, in folders of their own (build-qt6/, build-sanitize-qt6/, ...), installing the Debian
# packages of dev/debian-packages-qt6.txt instead of those of dev/debian-packages-qt5.txt.
# The fuzzers are built on Qt 5 only.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qt="${MESHALON_QT:-5}"
case "$qt" in
5) suffix="" ;;
6) suffix="-qt6" ;;
*)
    echo "$0: MESHALON_QT is '$qt'; it must be 5 or 6" >&2
    exit 2
    ;;
esac
build="${MESHALON_BUILD_DIR:-$root/build$suffix}"
sanitize_build="${MESHALON_SANITIZE_BUILD_DIR:-$root/build-sanitize$suffix}"
fuzz_build="${MESHALON_FUZZ_BUILD_DIR:-$root/build-fuzz}"
# dev.sh view: the importer and the viewer of the imported mesh, apart from build/.
import_build="${MESHALON_IMPORT_BUILD_DIR:-$root/build-import$suffix}"
view_build="${MESHALON_VIEW_BUILD_DIR:-$root/build-view$suffix}"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# install_missing [LIST...]: the packages that building and running need, on the toolkit chosen,
# and those of the lists named: import (meshalon-import), dev (tests, checks and benchmarks).
install_missing() {
    local lists=("$root/dev/debian-packages.txt" "$root/dev/debian-packages-qt$qt.txt")
    local wanted missing=() list
    for list in "$@"; do
        lists+=("$root/dev/debian-packages-$list.txt")
    done
    mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
    for package in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# The text writer's tests run under a locale with a decimal comma, which must not reach the
# mesh files; Debian and Ubuntu ship the locale's source (package locales) but build none.
make_test_locale() {
    locale -a 2>/dev/null | grep -q -i -x 'de_DE\.utf-\?8' && return
    echo "Generating the de_DE.UTF-8 locale for the tests"
    $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
}

# configure PRESET FOLDER [CMAKE ARGUMENTS...]: the preset of the toolkit chosen (fuzz is Qt 5's).
configure() {
    local preset="$1" folder="$2"
    shift 2
    [ "$preset" = fuzz ] || preset="$preset$suffix"
    cmake -S "$root" --preset "$preset" -B "$folder" \
        -DMESHALON_WERROR="${MESHALON_WERROR:-OFF}" "$@"
}

# Every finding ends the program that made it; leak checking stays on, and only the outside
# libraries named in dev/lsan.supp are forgiven.
export_sanitizer_options() {
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$root/dev/lsan.supp:print_suppressions=0"
}

# Mesa unloads its driver when the display closes, before the leak check at exit: what the
# driver still held would then be reported from an unknown module, past any suppression.
# Loaded up front, the driver stays, and its globals still point at those blocks.
mesa_driver() {
    local driver
    for driver in /usr/lib/*/dri/swrast_dri.so /usr/lib64/dri/swrast_dri.so; do
        [ -f "$driver" ] && echo "$driver" && return
    done
    echo ""
}

# Runs the named fuzzers (all without names) for the given seconds, from the committed seeds in
# tests/fuzz/corpus/NAME plus what earlier runs found (kept in the build folder); prints
# libFuzzer's closing figures.
run_fuzzers() {
    local seconds="$1" fuzzer name log status=0
    shift
    local names=("$@")
    if [ ${#names[@]} -eq 0 ]; then
        for fuzzer in "$fuzz_build"/tests/fuzz/fuzz_*; do
            [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
            name="$(basename "$fuzzer")"
            names+=("${name#fuzz_}")
        done
    fi
    for name in "${names[@]}"; do
        fuzzer="$fuzz_build/tests/fuzz/fuzz_$name"
        if [ ! -x "$fuzzer" ]; then
            echo "no fuzzer fuzz_$name in $fuzz_build/tests/fuzz" >&2
            status=1
            continue
        fi
        mkdir -p "$fuzz_build/corpus/$name" "$fuzz_build/artifacts/$name"
        log="$fuzz_build/fuzz_$name.log"
        echo "fuzz_$name: ${seconds} s, log in $log"
        local dictionary=()
        [ -f "$root/tests/fuzz/$name.dict" ] && dictionary=(-dict="$root/tests/fuzz/$name.dict")
        if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
            "${dictionary[@]}" -artifact_prefix="$fuzz_build/artifacts/$name/" \
            "$fuzz_build/corpus/$name" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1; then
            grep -E '^(#[0-9]+[[:space:]]+DONE|Done|stat::)' "$log" || tail -n 5 "$log"
        else
            tail -n 80 "$log"
            echo "fuzz_$name failed (log: $log); a failing input is kept in $fuzz_build/artifacts/$name/" >&2
            status=1
        fi
    done
    return $status
}

# The viewer's window needs a display the user sees: one of xvfb-run's would show it to no
# one, and the viewer would never end.
require_display() {
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && return
    # Quoted for the shell, so that the command can be pasted whatever the model's name.
    local command
    printf -v command ' %q' "$0" "$@"
    echo "$0: no display to show the viewer's window on (neither DISPLAY nor WAYLAND_DISPLAY is set): run this from a desktop session, or on a virtual display with xvfb-run -a$command" >&2
    exit 1
}

with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

# ctest's label filter for the groups named, or every test but the soak.
label_filter() {
    if [ $# -eq 0 ]; then
        echo "-LE" "^soak$"
    else
        local IFS="|"
        echo "-L" "^($*)$"
    fi
}

# Whether an importer option takes the next word as its value (the importer takes long options
# written in full only).
takes_value() {
    case "$1" in
    --up | --fit | --stall-timeout | --memory-limit) return 0 ;;
    *) return 1 ;;
    esac
}

# Holds the view build folder for this call, on descriptor 9, until the viewer starts: two
# calls building in one folder at once would run the importer and the linker under each other.
lock_view_build() {
    local lock="$view_build/.dev-view.lock"
    while :; do
        made_view_build=""
        [ -d "$view_build" ] || made_view_build=yes
        mkdir -p "$view_build"
        exec 9>>"$lock"
        if ! flock -n 9; then
            echo "$0: another $0 view is building in $view_build; waiting for it"
            flock 9
        fi
        # A call refused before this one removes the folder it made, with the lock in it.
        [ "$lock" -ef /proc/self/fd/9 ] && return
    done
}

# view [OPTIONS] MODEL [OPTIONS]: the mesh goes into build-view/mesh only when the importer
# accepts the model, and the viewer is rebuilt around it, so that only the embedding and the
# link are redone.
view_model() {
    local options=() operands=() importer="$import_build/tools/import/meshalon-import"
    local mesh="$view_build/mesh" before after made_view_build
    while [ $# -gt 0 ]; do
        case "$1" in
        --)
            shift
            operands+=("$@")
            break
            ;;
        --*=*) options+=("$1") ;;
        --?*)
            options+=("$1")
            if takes_value "$1" && [ $# -gt 1 ]; then
                options+=("$2")
                shift
            fi
            ;;
        -?*) options+=("$1") ;;
        *) operands+=("$1") ;;
        esac
        shift
    done
    if [ ${#operands[@]} -gt 1 ] || [ $((${#operands[@]} + ${#options[@]})) -eq 0 ]; then
        echo "usage: $0 view [IMPORTER OPTIONS] MODEL [IMPORTER OPTIONS]" >&2
        exit 2
    fi
    if [ ${#operands[@]} -eq 1 ] && [ ! -e "${operands[0]}" ]; then
        echo "$0: ${operands[0]}: no such file; nothing was built" >&2
        exit 1
    fi
    install_missing import
    lock_view_build
    configure viewer "$import_build" -DMESHALON_BUILD_IMPORTER=ON >/dev/null
    cmake --build "$import_build" --parallel --target meshalon-import
    if [ ${#operands[@]} -eq 0 ]; then
        # --help and the like, or the importer's own word on what is missing.
        [ -n "$made_view_build" ] && rm -rf "$view_build"
        exec "$importer" "${options[@]}"
    fi
    before="$(stat -c %i "$mesh/face-vertices.txt" 2>/dev/null || true)"
    # The importer leaves the mesh folder as it was when it refuses, and so does one that ends
    # well without importing (--help): neither starts a viewer, and a build folder this call
    # made for it goes too, so that the next call starts clean.
    local status=0
    "$importer" "${options[@]}" -- "${operands[0]}" "$mesh" || status=$?
    after="$(stat -c %i "$mesh/face-vertices.txt" 2>/dev/null || true)"
    if [ $status -ne 0 ] || [ "$before" = "$after" ]; then
        [ -n "$made_view_build" ] && rm -rf "$view_build"
        exit $status
    fi
    configure viewer "$view_build" -DMESHALON_BUILD_IMPORTER=OFF \
        -DMESHALON_MESH_DIR="$mesh" >/dev/null
    cmake --build "$view_build" --parallel --target meshalon
    exec 9>&-
    require_display view "${options[@]}" "${operands[0]}"
    exec "$view_build/meshalon"
}

case "${1:-}" in
run)
    install_missing
    configure viewer "$build"
    cmake --build "$build" --parallel
    require_display run
    exec "$build/meshalon"
    ;;
test)
    install_missing import dev
    make_test_locale
    configure release "$build"
    cmake --build "$build" --parallel
    # shellcheck disable=SC2046 # the filter is two words
    with_display ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
        $(label_filter "${@:2}")
    ;;
view)
    view_model "${@:2}"
    ;;
sanitize)
    install_missing import dev
    make_test_locale
    configure sanitize "$sanitize_build"
    cmake --build "$sanitize_build" --parallel
    export_sanitizer_options
    # shellcheck disable=SC2046
    with_display env LD_PRELOAD="$(mesa_driver)" \
        ctest --test-dir "$sanitize_build" --output-on-failure --parallel "$(nproc)" \
        $(label_filter)
    ;;
fuzz)
    [ "$qt" = 5 ] || echo "$0: the fuzzers are built on Qt 5, in $fuzz_build" >&2
    qt=5
    install_missing import dev
    configure fuzz "$fuzz_build"
    cmake --build "$fuzz_build" --parallel --target meshalon_fuzzers
    export_sanitizer_options
    run_fuzzers "${2:-60}" "${@:3}"
    ;;
soak)
    install_missing import dev
    configure release "$build"
    cmake --build "$build" --parallel
    with_display env MESHALON_SOAK=1 ctest --test-dir "$build" -L '^soak$' --verbose
    ;;
*)
    echo "usage: [MESHALON_QT=5|6] $0 run|test [GROUP...]|view [IMPORTER OPTIONS] MODEL|sanitize|fuzz [SECONDS [NAME...]]|soak" >&2
    exit 2
    ;;
esac
