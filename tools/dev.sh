#!/usr/bin/env bash
# Sets up a Debian/Ubuntu machine, builds Meshalon and runs it or its checks; `tools/dev.sh
# --help` says how, and `tools/dev.sh COMMAND --help` more about each command. The builds are
# CMakePresets.json's (viewer, release, sanitize, fuzz, and those ending in -qt6).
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
# dev.sh view: the viewer of the imported mesh, apart from build/, where its importer is built.
view_build="${MESHALON_VIEW_BUILD_DIR:-$root/build-view$suffix}"
importer="$build/tools/import/meshalon-import"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# The builds run as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says (cmake --build reads it), or
# ninja's default; the tests as many as CTEST_PARALLEL_LEVEL says, or one a core.
test_jobs="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# usage [COMMAND]: what COMMAND takes and does, or what every command does; the one place that
# names the build folders and the environment.
usage() {
    case "${1:-}" in
    run)
        cat <<EOF
usage: $0 run
Installs what is missing, builds the viewer with the built-in head in $build
(MESHALON_BUILD_DIR) and starts it on the display (DISPLAY or WAYLAND_DISPLAY).
EOF
        ;;
    view)
        cat <<EOF
usage: $0 view [IMPORTER OPTIONS] MODEL [IMPORTER OPTIONS]
Installs what is missing, builds meshalon-import in $build
(MESHALON_BUILD_DIR, where run and test build, both in Release: an importer they
built is used as it is), imports MODEL into $view_build/imported-mesh, compiles it
into a viewer of its own in $view_build (MESHALON_VIEW_BUILD_DIR) and starts that
viewer on the display. Every argument goes to the importer, which judges them: MODEL, its
options and their values, as below. A viewer starts only when this call imported
MODEL; otherwise this ends with the importer's own words and status. Two calls at
once take turns at the build, and take turns at $build with run, test and soak.
$view_build/imported-mesh holds the two mesh files as links through .pair to the folder
of the current pair, beside the one before it (docs/importer.md).
EOF
        ;;
    test)
        cat <<EOF
usage: $0 test [GROUP...]
Installs what is missing, builds $build (MESHALON_BUILD_DIR) in Release with the
tests and runs them all but the soak, or only the ctest groups named, under Xvfb
when there is no display. The groups are ctest's labels (CONTRIBUTING.md, under
Checks); a name that is none of them is refused.
EOF
        ;;
    sanitize)
        cat <<EOF
usage: $0 sanitize
Builds $sanitize_build (MESHALON_SANITIZE_BUILD_DIR) with clang, AddressSanitizer,
LeakSanitizer and UBSan and runs every test but the soak in it.
EOF
        ;;
    fuzz)
        cat <<EOF
usage: $0 fuzz [SECONDS [NAME...]]
Builds the libFuzzer targets (each beside the code it fuzzes) in $fuzz_build (MESHALON_FUZZ_BUILD_DIR,
always on Qt 5) and runs each, or those named (fuzz_NAME), for SECONDS (60).
EOF
        ;;
    soak)
        cat <<EOF
usage: $0 soak
Builds $build in Release and runs the soak tests (ctest label soak), with figures.
EOF
        ;;
    *)
        cat <<EOF
usage: [MESHALON_QT=5|6] $0 COMMAND [ARGUMENTS]
Sets up a Debian/Ubuntu machine (installing what is missing from the lists in dev/),
builds Meshalon and runs it or its checks:
  run                 build the viewer and start it
  view [IMPORTER OPTIONS] MODEL [IMPORTER OPTIONS]
                      import MODEL and start a viewer built around it
  test [GROUP...]     run every test, or the ctest groups named
  sanitize            the tests under the sanitizers
  fuzz [SECONDS [NAME...]]
                      the fuzzers, for SECONDS each
  soak                the soak tests
  --version           the project's version
'$0 COMMAND --help' says more about each. MESHALON_QT=6 builds on Qt 6 instead of
Qt 5, in folders ending in -qt6; MESHALON_WERROR=ON makes warnings errors.
CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: ninja's, cores + 2) and
CTEST_PARALLEL_LEVEL the tests' (default: one a core, $(nproc) here).
EOF
        ;;
    esac
}

# refuse COMMAND WHAT...: a command line this script does not take, in one line.
refuse() {
    local command="$1"
    shift
    echo "$0: $*; try '$0${command:+ $command} --help'" >&2
    exit 2
}

# asks_for_help ARGUMENT...: whether -h or --help comes before any --.
asks_for_help() {
    local argument
    for argument in "$@"; do
        case "$argument" in
        --) return 1 ;;
        -h | --help) return 0 ;;
        esac
    done
    return 1
}

# takes_no_options COMMAND ARGUMENT...: answers --help, refuses any option; operands are left to
# the command.
takes_no_options() {
    local command="$1" argument
    shift
    if asks_for_help "$@"; then
        usage "$command"
        exit 0
    fi
    for argument in "$@"; do
        case "$argument" in
        -*) refuse "$command" "$command: unknown option '$argument'" ;;
        esac
    done
}

# takes_nothing COMMAND ARGUMENT...: answers --help, refuses anything else.
takes_nothing() {
    takes_no_options "$@"
    [ $# -le 1 ] || refuse "$1" "$1: unexpected argument '$2'"
}

# make_build_folder FOLDER: a folder that cannot be made ends here, in one line naming it,
# rather than in the messages of mkdir or CMake.
make_build_folder() {
    local reason
    reason="$(LC_ALL=C mkdir -p -- "$1" 2>&1)" && return
    echo "$0: cannot make the build folder $1: ${reason##*: }" >&2
    exit 1
}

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
    make_build_folder "$folder"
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

# check_fuzzers [NAME...]: refuses a name that no fuzzer has, before anything is built, and
# keeps each fuzzer's folder for run_fuzzers.
declare -A fuzzer_folder=()
check_fuzzers() {
    local name folder names=()
    while read -r name folder; do
        fuzzer_folder[$name]="$folder"
        names+=("$name")
    done < <(declared_fuzzers)
    for name in "$@"; do
        # An empty name is no key of the array at all.
        [ -n "$name" ] && [ -n "${fuzzer_folder[$name]:-}" ] && continue
        echo "$0: no fuzzer '$name'; the fuzzers are: ${names[*]}" >&2
        exit 2
    done
}

# run_fuzzers SECONDS [NAME...]: runs the named fuzzers (all without names) for the given seconds,
# from the committed seeds beside each plus what earlier runs found (kept in the build folder);
# prints libFuzzer's closing figures.
run_fuzzers() {
    local seconds="$1" name folder fuzzer log status=0 names
    shift
    names=("$@")
    [ ${#names[@]} -gt 0 ] || mapfile -t names < <(printf '%s\n' "${!fuzzer_folder[@]}" | sort)
    for name in "${names[@]}"; do
        folder="${fuzzer_folder[$name]}"
        fuzzer="$fuzz_build/${folder#"$root"/}/fuzz_$name"
        mkdir -p "$fuzz_build/corpus/$name" "$fuzz_build/artifacts/$name"
        log="$fuzz_build/fuzz_$name.log"
        echo "fuzz_$name: ${seconds} s, log in $log"
        local dictionary=()
        [ -f "$folder/$name.dict" ] && dictionary=(-dict="$folder/$name.dict")
        if "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
            "${dictionary[@]}" -artifact_prefix="$fuzz_build/artifacts/$name/" \
            "$fuzz_build/corpus/$name" "$folder/corpus/$name" >"$log" 2>&1; then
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
# one, and the viewer would never end, so that is only offered, saying so.
require_display() {
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && return
    # Quoted for the shell, so that the command can be pasted whatever the model's name.
    local command
    printf -v command ' %q' "$0" "$@"
    echo "$0: no display to show the viewer's window on (neither DISPLAY nor WAYLAND_DISPLAY is set): run this from a desktop session, or on a virtual display that no one sees, where the viewer runs until Ctrl+C ends it, with xvfb-run -a$command" >&2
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

# The ctest groups, as cmake/MeshalonTargets.cmake declares them for every test (on one line,
# for this): known before anything is installed, configured or built.
test_groups() {
    sed -n 's/^set(meshalonTestLabels \(.*\))$/\1/p' "$root/cmake/MeshalonTargets.cmake"
}

# check_test_groups GROUP...: refuses a group that test does not run, so that a typo is not a
# green run of no tests: the two that other commands run say which, any other the groups.
check_test_groups() {
    local group known declared=() taken=()
    read -r -a declared <<<"$(test_groups)"
    for group in "${declared[@]}"; do
        case "$group" in
        soak | fuzz-seeds) ;;
        *) taken+=("$group") ;;
        esac
    done
    for group in "$@"; do
        # A whole group: "gui mesh" is two words of the list, and no group.
        for known in "${taken[@]}"; do
            [ "$group" = "$known" ] && continue 2
        done
        case "$group" in
        soak) refuse test "test: the soak tests run with '$0 soak'" ;;
        fuzz-seeds)
            refuse test "test: the fuzz-seeds tests are the fuzz build's: '$0 fuzz' builds it" \
                "in $fuzz_build, where 'ctest -L fuzz-seeds' runs them"
            ;;
        esac
        echo "$0: unknown test group '$group'; the groups are: ${taken[*]}" >&2
        exit 2
    done
}

# The libFuzzer targets, "NAME FOLDER" a line by NAME: each declared as fuzz_NAME by
# meshalon_add_fuzzer() in FOLDER/CMakeLists.txt, beside its seeds (FOLDER/corpus/NAME) and its
# dictionary (FOLDER/NAME.dict), which the build folder mirrors; known before anything is built.
declared_fuzzers() {
    local list line
    find "$root" \( -path "$root/.git" -o -path "$root/build*" \) -prune -o \
        -path '*/tests/fuzz/CMakeLists.txt' -print | while read -r list; do
        while read -r line; do
            [[ "$line" =~ ^meshalon_add_fuzzer\(fuzz_([A-Za-z0-9_]+)[[:space:]] ]] &&
                echo "${BASH_REMATCH[1]} ${list%/CMakeLists.txt}"
        done <"$list"
    done | sort
}

# Holds $build for this call, on descriptor 8, while it configures, builds and runs the tests
# there: run, test, soak and view's importer all build in it, and two cmake or ninja runs in one
# folder at once break each other's build.
lock_build() {
    make_build_folder "$build"
    exec 8>>"$build/.dev-build.lock"
    if ! flock -n 8; then
        echo "$0: another $0 is building in $build; waiting for it"
        flock 8
    fi
}

# Holds the view build folder for this call, on descriptor 9, until the viewer starts: two
# calls building in one folder at once would run the importer and the linker under each other.
# Whether the folder is this call's to remove is decided under the lock: it is when it holds
# nothing but the lock, so that no other call has built in it (one that took the lock first
# may have made it, imported and built while this one waited).
lock_view_build() {
    local lock="$view_build/.dev-view.lock" others
    while :; do
        make_build_folder "$view_build"
        exec 9>>"$lock"
        if ! flock -n 9; then
            echo "$0: another $0 view is building in $view_build; waiting for it"
            flock 9
        fi
        # A call refused before this one removes the folder it made, with the lock in it.
        [ "$lock" -ef /proc/self/fd/9 ] || continue
        others="$(find "$view_build" -mindepth 1 -maxdepth 1 ! -name .dev-view.lock -print -quit)"
        made_view_build=""
        [ -n "$others" ] || made_view_build=yes
        return 0
    done
}

# The importer's folder is build/, where run and test build, both in Release on the toolkit
# chosen: configured so, it is built as it stands (given the importer if it lacks it), so that
# an importer run or test built is the one used; otherwise it is configured as run configures it.
configure_importer_build() {
    local cache="$build/CMakeCache.txt"
    if [ -f "$cache" ] && grep -q -x 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" &&
        grep -q -x "MESHALON_QT:STRING=$qt" "$cache"; then
        grep -q '^build tools/import/meshalon-import:' "$build/build.ninja" 2>/dev/null ||
            cmake -S "$root" -B "$build" -DMESHALON_BUILD_IMPORTER=ON >/dev/null
    else
        configure viewer "$build" -DMESHALON_BUILD_IMPORTER=ON >/dev/null
    fi
}

# view ARGUMENT...: the importer judges the arguments, which this script leaves as they are, and
# the output folder comes last, after a -- of its own unless they hold one, so that an option
# left without its value cannot take the folder for it; the importer is told that this command
# gives it the folder, so that it speaks of what the user typed (MESHALON_IMPORT_CALLER). The
# mesh goes into build-view/imported-mesh (build-view/mesh is the build's folder of mesh/) only
# when the importer accepts the model, and the viewer is rebuilt around it, so that only the
# embedding and the link are redone.
view_model() {
    local arguments=("$@") mesh="$view_build/imported-mesh" vertices before after made_view_build
    local argument
    if [ $# -eq 0 ]; then
        echo "$(usage view | head -n 1); try '$0 view --help'" >&2
        exit 2
    fi
    # At once: the options from an importer built already, without building one.
    if asks_for_help "$@"; then
        usage view
        echo
        [ -x "$importer" ] && MESHALON_IMPORT_CALLER="$0 view" exec "$importer" --help
        echo "The importer's options are listed here once it is built in $build (the first"
        echo "view builds it); its man page, made there when the build is configured, has them too:"
        echo "man -l $build/packaging/man/meshalon-import.1"
        exit 0
    fi
    install_missing import
    # Before the view's folder, which a refusal here would leave behind.
    make_build_folder "$build"
    lock_view_build
    lock_build
    configure_importer_build
    # Built only when ninja has work to do, so that an importer up to date says nothing before
    # its own words.
    [ "$(cmake --build "$build" --target meshalon-import -- -n 2>/dev/null)" = \
        "ninja: no work to do." ] || cmake --build "$build" --target meshalon-import
    for argument in "$@"; do
        [ "$argument" = -- ] && break
    done
    [ "$argument" = -- ] || arguments+=(--)
    # Each pair the importer puts in place is a new file, wherever the name leads.
    vertices="$mesh/$(sed -n 's/^ *static constexpr const char\* vertexName = "\(.*\)";$/\1/p' \
        "$root/mesh/MeshFiles.h")"
    before="$(stat -L -c %i "$vertices" 2>/dev/null || true)"
    # The importer leaves the mesh folder as it was when it refuses, and so does one that ends
    # well without importing: neither starts a viewer, and a build folder this call made for
    # it goes too, so that the next call starts clean.
    local status=0
    MESHALON_IMPORT_CALLER="$0 view" "$importer" "${arguments[@]}" "$mesh" || status=$?
    exec 8>&-
    after="$(stat -L -c %i "$vertices" 2>/dev/null || true)"
    if [ $status -ne 0 ] || [ "$before" = "$after" ]; then
        [ -n "$made_view_build" ] && rm -rf "$view_build"
        exit $status
    fi
    configure viewer "$view_build" -DMESHALON_BUILD_IMPORTER=OFF \
        -DMESHALON_MESH_DIR="$mesh" >/dev/null
    cmake --build "$view_build" --target meshalon
    exec 9>&-
    require_display view "$@"
    exec "$view_build/meshalon"
}

case "${1:-}" in
-h | --help)
    usage
    ;;
--version)
    echo "${0##*/} (Meshalon) $(sed -n 's/^project(Meshalon VERSION \([^ ]*\) .*/\1/p' "$root/CMakeLists.txt")"
    ;;
run)
    takes_nothing run "${@:2}"
    install_missing
    lock_build
    configure viewer "$build"
    cmake --build "$build"
    exec 8>&-
    require_display run
    exec "$build/meshalon"
    ;;
test)
    takes_no_options test "${@:2}"
    check_test_groups "${@:2}"
    install_missing import dev
    make_test_locale
    lock_build
    configure release "$build"
    cmake --build "$build"
    # shellcheck disable=SC2046 # the filter is two words
    with_display ctest --test-dir "$build" --output-on-failure --no-tests=error \
        --parallel "$test_jobs" $(label_filter "${@:2}")
    ;;
view)
    view_model "${@:2}"
    ;;
sanitize)
    takes_nothing sanitize "${@:2}"
    install_missing import dev
    make_test_locale
    configure sanitize "$sanitize_build"
    cmake --build "$sanitize_build"
    export_sanitizer_options
    # shellcheck disable=SC2046
    with_display env LD_PRELOAD="$(mesa_driver)" \
        ctest --test-dir "$sanitize_build" --output-on-failure --no-tests=error \
        --parallel "$test_jobs" $(label_filter)
    ;;
fuzz)
    takes_no_options fuzz "${@:2}"
    [[ "${2:-60}" =~ ^[0-9]+$ ]] || refuse fuzz "fuzz: SECONDS is '$2', not a whole number"
    # libFuzzer takes 0 for no limit at all.
    [ "$((10#${2:-60}))" -gt 0 ] || refuse fuzz "fuzz: SECONDS is '$2'; it must be 1 or more"
    check_fuzzers "${@:3}"
    [ "$qt" = 5 ] || echo "$0: the fuzzers are built on Qt 5, in $fuzz_build" >&2
    qt=5
    install_missing import dev
    configure fuzz "$fuzz_build"
    cmake --build "$fuzz_build" --target meshalon_fuzzers
    export_sanitizer_options
    run_fuzzers "${2:-60}" "${@:3}"
    ;;
soak)
    takes_nothing soak "${@:2}"
    install_missing import dev
    lock_build
    configure release "$build"
    cmake --build "$build"
    with_display env MESHALON_SOAK=1 ctest --test-dir "$build" -L '^soak$' --no-tests=error \
        --verbose
    ;;
"")
    echo "$(usage | head -n 1); try '$0 --help'" >&2
    exit 2
    ;;
*)
    refuse "" "unknown command '$1'"
    ;;
esac
