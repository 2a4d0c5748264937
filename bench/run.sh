#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ (preset bench) and prints one table: every
# figure beside its baseline measured in the same run, their ratio and the goal. Without a
# display it runs itself under Xvfb (the frames and the start-up need one).
#   bench/run.sh                 everything, about a quarter of an hour
#   bench/run.sh --first-frame   only the first frame from exec and the loading beside it, at
#                                1M and 4M vertices (and MESHALON_BENCH_HUGE_SIZE), a few minutes
#   bench/run.sh --smoke         tiny inputs and short runs, to see that it all still works
# MESHALON_QT=6 measures the Qt 6 build (preset bench-qt6, build-bench-qt6/) instead of the
# Qt 5 one; the start-up's empty window is then Qt 6's too.
# MESHALON_BENCH_BUILD_DIR picks another build folder (the mesh-switching rows use a second one
# beside it, its name ending in -switch); MESHALON_BENCH_ROUNDS the number of interleaved
# start-up rounds (default 10), MESHALON_BENCH_REBUILD_ROUNDS those of the rebuilds (3) and
# MESHALON_BENCH_LOAD_ROUNDS those of the fresh-process loads (15). MESHALON_BENCH_LARGE_SIZE
# is the vertex count of the larger start-up mesh (4000000, a 2000 × 2000 grid; 0 leaves it out),
# MESHALON_BENCH_HUGE_SIZE that of a third for the first frame from exec (0, left out; 10000000
# for the 10M rows, a few minutes more and 2 GB of memory). MESHALON_BENCH_BEFORE is the commit
# whose start-up those rows compare with (e835533, before the mesh was read beside the window).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${MESHALON_QT:-5}" in
5) preset=bench ;;
6) preset=bench-qt6 ;;
*)
    echo "$0: MESHALON_QT is '$MESHALON_QT'; it must be 5 or 6" >&2
    exit 2
    ;;
esac
build="${MESHALON_BENCH_BUILD_DIR:-$root/build-$preset}"
mode="${1:-}"
# The command line is judged before anything is built or measured.
case "$*" in
"" | --smoke | --first-frame) ;;
-h | --help)
    echo "usage: $0 [--smoke | --first-frame]"
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
    exit 0
    ;;
--version)
    # The version as tools/dev.sh reads it.
    echo "${0##*/} (Meshalon) $("$root/tools/dev.sh" --version | sed 's/.* //')"
    exit 0
    ;;
*)
    echo "$0: unexpected arguments '$*'; try '$0 --help'" >&2
    exit 2
    ;;
esac

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

cmake -S "$root" --preset "$preset" -B "$build" >/dev/null
# The merge's benchmark comes with the importer, which needs assimp.
merge_bench=()
cmake --build "$build" --target help | grep -q '^bench_merge:' && merge_bench=(bench_merge)
cmake --build "$build" --target bench_mesh bench_frame startup_viewer startup_baseline \
    generate_mesh timed_exec draw_floor "${merge_bench[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows="$work/rows.md"
viewer="$build/bench/startup_viewer"
baseline="$build/bench/startup_baseline"

if [ "$mode" = "--smoke" ]; then
    rounds=1 runs=2 memory_runs=1 bench_flags=(--smoke)
    rebuild_rounds=1 load_rounds=1 sizes=(1000 3000 10000)
else
    rounds="${MESHALON_BENCH_ROUNDS:-10}" runs=3 memory_runs=9 bench_flags=()
    rebuild_rounds="${MESHALON_BENCH_REBUILD_ROUNDS:-3}" load_rounds="${MESHALON_BENCH_LOAD_ROUNDS:-15}"
    sizes=(10000 250000 1000000)
fi
large_size="${MESHALON_BENCH_LARGE_SIZE:-4000000}"
huge_size="${MESHALON_BENCH_HUGE_SIZE:-0}"
first_frame_sizes=("${sizes[-1]}")
[ "$large_size" -gt 0 ] && first_frame_sizes+=("$large_size")
[ "$huge_size" -gt 0 ] && first_frame_sizes+=("$huge_size")
if [ "$mode" = "--smoke" ]; then
    large_size=0
    first_frame_sizes=(1000 3000)
fi
before="${MESHALON_BENCH_BEFORE:-e835533}"

mesh_file() { # vertex or index: the pair's name, as mesh/MeshFiles.h declares it
    sed -n "s/^ *static constexpr const char\* ${1}Name = \"\(.*\)\";$/\1/p" "$root/mesh/MeshFiles.h"
}
median() { # of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
count_name() { # 10000 -> 10k, 1000000 -> 1M
    awk -v n="$1" 'BEGIN { if (n % 1000000 == 0) print n / 1000000 "M";
                           else if (n % 1000 == 0) print n / 1000 "k"; else print n }'
}

# The generated meshes, and the build folder the viewers on them are built in, so that $build
# stays on the head.
switch_build="$build-switch"
meshes="$work/meshes"
mkdir -p "$meshes"
switch_to() { # mesh folder
    cmake -S "$root" --preset "$preset" -B "$switch_build" -DMESHALON_MESH_DIR="$1" >/dev/null
}

# The smoke run's inputs are too small to judge a goal by: its rows state the goals, marked n/a.
judged=yes
[ "$mode" = "--smoke" ] && judged=""
row() { # figure value baseline-name baseline-value ratio goal (0: only reported)
    awk -v figure="$1" -v value="$2" -v name="$3" -v base="$4" -v ratio="$5" -v goal="$6" \
        -v judged="$judged" 'BEGIN {
        if (goal == 0)
            printf "| %s | %s | %s | %s | %.3f× | report | – |\n", figure, value, name, base, ratio
        else
            printf "| %s | %s | %s | %s | %.3f× | ≤ %.2f× | %s |\n", figure, value, name, base,
                ratio, goal, (judged == "") ? "n/a (smoke)" : (ratio <= goal) ? "yes" : "**no**" }'
}
column_median() { # file column
    awk -v c="$2" '{ print $c }' "$1" | median
}
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }
# The table, also kept beside Google Benchmark's output.
output="$build/bench-output"
print_table() {
    mkdir -p "$output"
    {
        echo "| Figure | Value | Baseline | Baseline value | Ratio | Goal | Met |"
        echo "|---|---|---|---|---|---|---|"
        cat "$rows"
        echo
        echo "$(date), $(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg), commit $(git -C "$root" describe --always --dirty 2>/dev/null ||
            echo 'unknown'); built-in mesh: $(wc -l <"$root/data/$(mesh_file vertex)") vertices," \
            "$(wc -l <"$root/data/$(mesh_file index)") faces"
    } >"$output/table.md"
    echo
    cat "$output/table.md"
}

# The first frame from exec, the program's own start-up (first_frame, through timed_exec), with
# the built-in head and at each of first_frame_sizes: against the sum of its floors, which are an empty Qt main's exec to main,
# a bare application object and an empty OpenGL widget's first frame (startup_baseline
# --from-exec), and the same immediate-mode frame drawn in a program of its own (draw_floor);
# and against the start-up of commit $before, where the mesh was read in the view's constructor
# before anything else, the same first_frame built from that commit's sources. With them, the
# loading in a fresh process (load_mesh) against std::from_chars over the same pieces on as many
# threads. They all take turns in an order shuffled round by round; each round's ratios count.
# The head's start-up is held to the empty widget's window, without the drawing's floor.
first_frame_names=(head)
for size in "${first_frame_sizes[@]}"; do
    first_frame_names+=("$(count_name "$size")")
done
timed_exec="$build/bench/timed_exec"
before_build="$build-before"
first_frame_programs() { # builds first_frame and load_mesh on each size, now and at $before
    local size name
    if git -C "$root" cat-file -e "$before^{commit}" 2>/dev/null; then
        if [ "$(cat "$before_build/commit" 2>/dev/null)" != "$before" ]; then
            rm -rf "$before_build"
            mkdir -p "$before_build/source"
            git -C "$root" archive "$before" | tar -x -C "$before_build/source"
            # The same timing of the program, added to that commit's benchmarks.
            cp "$root/bench/startup/first_frame.cpp" "$root/bench/startup/SinceExec.h" \
                "$before_build/source/bench/startup/"
            printf '%s\n' 'meshalon_add_executable(first_frame startup/first_frame.cpp)' \
                'target_link_libraries(first_frame PRIVATE meshalon_app meshalon_data)' \
                >>"$before_build/source/bench/CMakeLists.txt"
            echo "$before" >"$before_build/commit"
        fi
    else
        echo "Commit $before is not in this clone: the rows against it are left out" >&2
        before_build=""
    fi
    [ -d "$meshes/head" ] || cp -r "$root/data" "$meshes/head"
    for size in "${first_frame_sizes[@]}"; do
        name="$(count_name "$size")"
        [ -f "$meshes/$name/$(mesh_file index)" ] || "$build/bench/generate_mesh" "$size" "$meshes/$name"
    done
    for name in "${first_frame_names[@]}"; do
        echo "Building the program's start-up on the mesh $name" >&2
        switch_to "$meshes/$name"
        cmake --build "$switch_build" --target first_frame load_mesh >/dev/null
        cp "$switch_build/bench/first_frame" "$work/first_frame_$name"
        cp "$switch_build/bench/load_mesh" "$work/load_mesh_$name"
        if [ -n "$before_build" ]; then
            cmake -S "$before_build/source" --preset "$preset" -B "$before_build/build" \
                -DMESHALON_MESH_DIR="$meshes/$name" >/dev/null
            cmake --build "$before_build/build" --target first_frame >/dev/null
            cp "$before_build/build/bench/first_frame" "$work/first_frame_before_$name"
        fi
    done
}
first_frame_programs
# The view's size in pixels, for the floor's window: from one start-up, untimed.
read -r _ _ view_width view_height < <("$timed_exec" "$work/first_frame_head" 2>/dev/null)
echo "First frame from exec: $rounds rounds" >&2
for round in $(seq "$rounds"); do
    for name in "${first_frame_names[@]}"; do
        for program in now before floors draw loader fromchars; do
            echo "$name $program"
        done
    done | shuf | while read -r name program; do
        case "$program" in
        now) out="$("$timed_exec" "$work/first_frame_$name" 2>/dev/null)" ;;
        before) [ -z "$before_build" ] && continue
            out="$("$timed_exec" "$work/first_frame_before_$name" 2>/dev/null)" ;;
        floors) out="$("$timed_exec" "$baseline" --from-exec 2>/dev/null)" ;;
        draw) out="$("$build/bench/draw_floor" "$meshes/$name/$(mesh_file vertex)" "$view_width" \
            "$view_height" 2>/dev/null)" ;;
        loader | fromchars) out="$("$work/load_mesh_$name" "$program" 2>/dev/null)" ;;
        esac
        echo "$round $name $program $out"
    done
done >"$work/first-frames"
# Each round's figures, for a closer look.
mkdir -p "$output"
cp "$work/first-frames" "$output/first-frames.txt"

# The first frame from exec and the loading, size by size. first_frame_figure NAME WHAT: one
# value a round (seconds, kB or a ratio), for the median.
first_frame_figure() {
    awk -v n="$1" -v what="$2" '$2 == n {
        r = $1; p = $3; rounds[r] = 1
        if (p == "now") { now[r] = $4; nowKb[r] = $5 }
        else if (p == "before") { before[r] = $4; beforeKb[r] = $5 }
        else if (p == "floors") { main[r] = $4; app[r] = $5; window[r] = $6 }
        else value[p, r] = $4
    }
    END {
        for (r in rounds) {
            floors = main[r] + app[r] + window[r] + value["draw", r]
            if (what == "now") print now[r]; else if (what == "nowKb") print nowKb[r]
            else if (what == "before") print before[r]; else if (what == "beforeKb") print beforeKb[r]
            else if (what == "main") print main[r]; else if (what == "app") print app[r]
            else if (what == "window") print window[r]; else if (what == "floors") print floors
            else if (what == "overFloors") print now[r] / floors
            else if (what == "overWindow") print now[r] / (main[r] + app[r] + window[r])
            else if (what == "overBefore") print now[r] / before[r]
            else if (what == "memoryOverBefore") print nowKb[r] / beforeKb[r]
            else if (what == "overFromChars") print value["loader", r] / value["fromchars", r]
            else print value[what, r]
        }
    }' "$work/first-frames" | median
}
figure() { first_frame_figure "$name" "$1"; } # of the size in $name
msn() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
{
    for name in "${first_frame_names[@]}"; do
        # Goals at 4M and 10M vertices; the sizes of a smoke run judge none.
        time_goal=0 memory_goal=0 load_goal=0
        case "$name" in
        head) time_goal=1.1 ;;
        4M) time_goal=1.2 memory_goal=0.8 load_goal=1.5 ;;
        10M) time_goal=1.3 load_goal=1.5 ;;
        esac
        floors="exec to main $(msn "$(figure main)"), the application object $(msn "$(figure app)")"
        floors+=", an empty OpenGL widget's first frame $(msn "$(figure window)")"
        if [ "$name" = head ]; then
            row "First frame from exec with the built-in head, median of $rounds" \
                "$(ms "$(figure now)")" "the empty OpenGL widget's window: $floors ms" \
                "$(ms "$(awk -v a="$(figure main)" -v b="$(figure app)" -v c="$(figure window)" \
                    'BEGIN { print a + b + c }')")" "$(figure overWindow)" "$time_goal"
        else
            floors+=", that frame's drawing alone $(msn "$(figure draw)") ms"
            row "First frame from exec with $name vertices compiled in, median of $rounds" \
                "$(ms "$(figure now)")" "the sum of its floors: $floors" "$(ms "$(figure floors)")" \
                "$(figure overFloors)" "$time_goal"
        fi
        [ "$name" = head ] && name_text="the built-in head" || name_text="$name vertices"
        if [ -n "$before_build" ]; then
            row "First frame from exec with $name_text compiled in, median of $rounds" \
                "$(ms "$(figure now)")" \
                "the start-up of commit $before, the mesh read in the view's constructor first" \
                "$(ms "$(figure before)")" "$(figure overBefore)" 0
            row "Peak memory to the first frame with $name_text compiled in, median of $rounds" \
                "$(mb "$(figure nowKb)")" "the start-up of commit $before" \
                "$(mb "$(figure beforeKb)")" "$(figure memoryOverBefore)" "$memory_goal"
        fi
        row "Loading $name_text compiled in, in a fresh process on every core, median of $rounds" \
            "$(ms "$(figure loader)")" \
            "std::from_chars over the same pieces on as many threads into one array, with a line count" \
            "$(ms "$(figure fromchars)")" "$(figure overFromChars)" "$load_goal"
    done
} >>"$rows"

if [ "$mode" = "--first-frame" ]; then
    print_table
    exit 0
fi

# Rebuilding after a switch of MESHALON_MESH_DIR, in a build folder of its own so that $build
# stays on the head: each generated mesh against a copy of the head, the two switches taking
# turns round after round. Only the viewer is rebuilt and timed; /usr/bin/time's peak is that
# of the largest process of the build (the compiler, rcc or the linker).
[ -d "$meshes/head" ] || cp -r "$root/data" "$meshes/head"
for size in "${sizes[@]}"; do
    [ -f "$meshes/$(count_name "$size")/$(mesh_file index)" ] ||
        "$build/bench/generate_mesh" "$size" "$meshes/$(count_name "$size")"
done
timed_rebuild() { # prints seconds and peak kilobytes
    /usr/bin/time -f "%e %M" -o "$work/rebuild-time" cmake --build "$switch_build" \
        --target meshalon >/dev/null
    cat "$work/rebuild-time"
}
echo "Rebuilds after switching the mesh: $rebuild_rounds rounds" >&2
switch_to "$root/data"
cmake --build "$switch_build" --target meshalon load_mesh startup_viewer >/dev/null
for round in $(seq "$rebuild_rounds"); do
    for size in "${sizes[@]}"; do
        name="$(count_name "$size")"
        switch_to "$meshes/head"
        echo "$name head $(timed_rebuild)"
        switch_to "$meshes/$name"
        echo "$name mesh $(timed_rebuild)"
    done
done >"$work/rebuilds"
largest="$(count_name "${sizes[-1]}")" # the switch build is on it until the start-up phases
rebuild_figures() { # name: median seconds, median head seconds, median ratio, median peak MB, median head peak MB
    local name="$1"
    awk -v n="$name" '$1 == n && $2 == "mesh" { print $3 }' "$work/rebuilds" | median
    awk -v n="$name" '$1 == n && $2 == "head" { print $3 }' "$work/rebuilds" | median
    # Each mesh switch over the head switch just before it.
    awk -v n="$name" '$1 == n { if ($2 == "head") h = $3; else print $3 / h }' "$work/rebuilds" |
        median
    awk -v n="$name" '$1 == n && $2 == "mesh" { print $4 / 1024 }' "$work/rebuilds" | median
    awk -v n="$name" '$1 == n && $2 == "head" { print $4 / 1024 }' "$work/rebuilds" | median
}

# Loading the largest mesh, compiled in, in a fresh process each time, against the floor: the
# text stream's line reads and the same conversions over the same bytes; against the same loader
# in one piece on one thread, as it read before it read in pieces; and on 1, 2, 4, 8 and every
# core. They take turns in an order shuffled round by round, and each round's ratio counts.
# /usr/bin/time gives each process's peak memory.
cmake --build "$switch_build" --target load_mesh startup_viewer >/dev/null
cores="$(nproc)"
load_modes=(floor single "loader 1" "loader 2" "loader 4" "loader 8" loader)
echo "Loading $largest vertices in fresh processes: $load_rounds rounds" >&2
for round in $(seq "$load_rounds"); do
    for index in $(seq 0 $((${#load_modes[@]} - 1)) | shuf); do
        # shellcheck disable=SC2086 # the mode and its thread count
        seconds="$(/usr/bin/time -f "%M" -o "$work/load-peak" \
            "$switch_build/bench/load_mesh" ${load_modes[$index]})"
        echo "$round $index $seconds $(cat "$work/load-peak")"
    done
done >"$work/load-runs"
# One line a round: seconds and peak kilobytes of each mode, in load_modes' order.
for round in $(seq "$load_rounds"); do
    awk -v r="$round" '$1 == r { s[$2] = $3; m[$2] = $4 }
        END { for (i = 0; i in s; ++i) printf "%s %s ", s[i], m[i]; print "" }' "$work/load-runs"
done >"$work/loads"

# The start-up with the largest mesh compiled in, phase by phase, beside the head, the empty
# window and the viewer built on a mesh of one point: the same window, form and lit first frame
# as with the head, without the head's loading and drawing, so that the head's start-up over the
# empty window splits into what the head adds and what the window itself adds. Each viewer also
# times the frames after its first.
if [ "$mode" != "--smoke" ]; then
    largest_viewer="$work/startup_viewer_$largest"
    cp "$switch_build/bench/startup_viewer" "$largest_viewer"
    large_viewer=""
    if [ "$large_size" -gt 0 ]; then
        large="$(count_name "$large_size")"
        "$build/bench/generate_mesh" "$large_size" "$meshes/$large"
        switch_to "$meshes/$large"
        echo "Building the viewer on $large vertices" >&2
        cmake --build "$switch_build" --target startup_viewer >/dev/null
        large_viewer="$work/startup_viewer_$large"
        cp "$switch_build/bench/startup_viewer" "$large_viewer"
    fi
    "$build/bench/generate_mesh" 1 "$meshes/point"
    switch_to "$meshes/point"
    cmake --build "$switch_build" --target startup_viewer >/dev/null
    point_viewer="$work/startup_viewer_point"
    cp "$switch_build/bench/startup_viewer" "$point_viewer"
    echo "Start-up phases: $rounds rounds" >&2
    for round in $(seq "$rounds"); do
        echo "$("$largest_viewer" --phases 4 2>/dev/null)" "$("$viewer" --phases 4 2>/dev/null)" \
            "$("$baseline" --phases 0 2>/dev/null)" "$("$point_viewer" --phases 0 2>/dev/null)" \
            "$([ -z "$large_viewer" ] || "$large_viewer" --phases 2 2>/dev/null)"
    done >"$work/phases"
fi

# Start-up: whole processes, the viewer and the empty window taking turns, round after round.
# The ratio is taken within each round and its median reported, so that a noisy spell on this
# shared machine touches both sides.
echo "Start-up: $rounds rounds of $runs runs of each program" >&2
for round in $(seq "$rounds"); do
    # Its warnings about outliers are expected here; the per-round ratio deals with them.
    if ! hyperfine --shell=none --warmup 1 --runs "$runs" --style none \
        --export-json "$work/startup-$round.json" "$viewer" "$baseline" >/dev/null \
        2>"$work/hyperfine.log"; then
        cat "$work/hyperfine.log" >&2
        exit 1
    fi
done
startup_figures() { # median viewer seconds, median baseline seconds, median of the rounds' ratios
    jq -rs --arg viewer "$viewer" --arg baseline "$baseline" '
        def median: sort | if length % 2 == 1 then .[length / 2 | floor]
                           else (.[length / 2 - 1] + .[length / 2]) / 2 end;
        def times($command): [.results[] | select(.command == $command) | .times[]];
        [(map(times($viewer)) | add | median), (map(times($baseline)) | add | median),
         (map((times($viewer) | median) / (times($baseline) | median)) | median)] | @tsv
    ' "$work"/startup-*.json
}
read -r viewer_seconds baseline_seconds startup_ratio < <(startup_figures)

# Peak memory: the largest resident set of each process, in pairs, the ratio taken pair by pair.
peak_kb() {
    /usr/bin/time -v "$1" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}
for _ in $(seq "$memory_runs"); do
    echo "$(peak_kb "$viewer") $(peak_kb "$baseline")"
done >"$work/peaks"
median_column() { # column of $work/peaks (3: the pair's ratio)
    awk -v column="$1" '{ print (column == 3) ? $1 / $2 : $column }' "$work/peaks" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
viewer_kb="$(median_column 1)"
baseline_kb="$(median_column 2)"
memory_ratio="$(median_column 3)"

# The phases' columns: largest mesh (built, show, first frame, frame), head (the same), empty
# window, one point, the large mesh.
phase_split() { # the first program's columns, the second's: added ms, and the phases' shares
    awk -v a="$1" -v b="$2" '{ print ($a + $(a + 1) + $(a + 2) - $b - $(b + 1) - $(b + 2)) * 1000 }' \
        "$work/phases" | median
    for phase in 0 1 2; do
        awk -v a="$(($1 + phase))" -v b="$(($2 + phase))" '{ print ($a - $b) * 1000 }' \
            "$work/phases" | median
    done | paste -sd ' ' |
        awk '{ printf "building the window %+.1f, show() %+.1f, the first frame %+.1f\n", $1, $2, $3 }'
}
phase_rows() { # mesh name, its first column in $work/phases: its phases beside the empty window's
    local phase="Start-up with $1 vertices compiled in, median of $rounds" c="$2"
    row "$phase: building the window (the mesh is read beside it)" \
        "$(ms "$(column_median "$work/phases" "$c")")" "the empty window" \
        "$(ms "$(column_median "$work/phases" 9)")" \
        "$(awk -v c="$c" '{ print $c / $9 }' "$work/phases" | median)" 0
    row "$phase: show() (the mesh finished with the view's context)" "$(ms "$(column_median "$work/phases" $((c + 1)))")" "the empty window" \
        "$(ms "$(column_median "$work/phases" 10)")" \
        "$(awk -v c=$((c + 1)) '{ print $c / $10 }' "$work/phases" | median)" 0
    row "$phase: from show() to the first frame on screen" \
        "$(ms "$(column_median "$work/phases" $((c + 2)))")" "the empty window" \
        "$(ms "$(column_median "$work/phases" 11)")" \
        "$(awk -v c=$((c + 2)) '{ print $c / $11 }' "$work/phases" | median)" 0
}
split_row() { # figure, first program's column, second's
    local added parts
    { read -r added; read -r parts; } < <(phase_split "$2" "$3")
    row "$1" "$(printf '%+.1f ms (%s)' "$added" "$parts")" \
        "the empty window's whole start-up" "$(ms "$baseline_seconds")" \
        "$(awk -v a="$added" -v b="$baseline_seconds" 'BEGIN { print a / 1000 / b }')" 0
}
{
    row "Start-up to first frame, median of $((rounds * runs)) runs ($rounds rounds)" \
        "$(ms "$viewer_seconds")" "an empty QOpenGLWidget window" "$(ms "$baseline_seconds")" \
        "$startup_ratio" 1.03
    if [ -f "$work/phases" ]; then
        split_row "Start-up to first frame, median of $rounds: what the head adds to the viewer built on a mesh of one point" \
            5 13
        split_row "Start-up to first frame, median of $rounds: what the viewer built on a mesh of one point adds to the empty window" \
            13 9
    fi
    row "Start-up peak memory, median of $memory_runs runs" "$(mb "$viewer_kb")" \
        "an empty QOpenGLWidget window" "$(mb "$baseline_kb")" "$memory_ratio" 1.08
} >>"$rows"

{
    for size in "${sizes[@]}"; do
        name="$(count_name "$size")"
        { read -r seconds; read -r head_seconds; read -r ratio; read -r peak; read -r head_peak; } \
            < <(rebuild_figures "$name")
        goal=0
        [ "$name" = "$largest" ] && goal=5
        row "Rebuild of the viewer after switching MESHALON_MESH_DIR to $name vertices, median of $rebuild_rounds" \
            "$(printf '%.2f s, %.0f MB peak' "$seconds" "$peak")" "switching to a copy of the head" \
            "$(printf '%.2f s, %.0f MB peak' "$head_seconds" "$head_peak")" "$ratio" "$goal"
        if [ "$name" = "$largest" ]; then
            row "Peak memory of that rebuild ($name vertices)" "$(printf '%.0f MB' "$peak")" "the goal's 1 GiB" \
                "1024 MB" "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')" 1
        fi
    done
    # Columns of $work/loads: seconds and peak kB of floor, single, loader 1, 2, 4, 8, loader.
    loading="Loading $largest vertices in a fresh process from the compiled-in files, median of $load_rounds"
    row "$loading, on every core ($cores)" \
        "$(ms "$(column_median "$work/loads" 13)")" \
        "the text stream's line reads and the same conversions alone" \
        "$(ms "$(column_median "$work/loads" 1)")" \
        "$(awk '{ print $13 / $1 }' "$work/loads" | median)" 0.08
    row "$loading, on every core ($cores)" \
        "$(ms "$(column_median "$work/loads" 13)")" \
        "the same loader in one piece on one thread, the fast path before the pieces" \
        "$(ms "$(column_median "$work/loads" 3)")" \
        "$(awk '{ print $13 / $3 }' "$work/loads" | median)" 0
    column=5
    for threads in 1 2 4 8 "$cores"; do
        row "$loading, on $threads threads" "$(ms "$(column_median "$work/loads" "$column")")" \
            "the same loader in one piece on one thread" \
            "$(ms "$(column_median "$work/loads" 3)")" \
            "$(awk -v c="$column" '{ print $c / $3 }' "$work/loads" | median)" 0
        column=$((column + 2))
    done
    row "Peak memory loading $largest vertices in a fresh process, on every core, median of $load_rounds" \
        "$(mb "$(column_median "$work/loads" 14)")" \
        "the same loader in one piece on one thread" "$(mb "$(column_median "$work/loads" 4)")" \
        "$(awk '{ print $14 / $4 }' "$work/loads" | median)" 1
    if [ -f "$work/phases" ]; then
        phase_rows "$largest" 1
        [ -n "$large_viewer" ] && phase_rows "$large" 17
        # Columns: see phase_split above.
        phase="Start-up with $largest vertices compiled in, median of $rounds"
        row "$phase: from the built window to the first frame, longer than with the head (ratio: in frames of that mesh)" \
            "+$(ms "$(awk '{ print $2 + $3 - $6 - $7 }' "$work/phases" | median)"), one frame $(ms "$(column_median "$work/phases" 4)")" \
            "the head" "$(ms "$(awk '{ print $6 + $7 }' "$work/phases" | median)")" \
            "$(awk '{ print ($2 + $3 - $6 - $7) / $4 }' "$work/phases" | median)" 1.5
    fi
} >>"$rows"

# Google Benchmark's own output stays in the build folder for a closer look.
mkdir -p "$output"
echo "Loading and rotation (details: $output/bench_mesh.txt)" >&2
"$build/bench/bench_mesh" "${bench_flags[@]}" --table="$rows" >"$output/bench_mesh.txt"
echo "Frames (details: $output/bench_frame.txt)" >&2
"$build/bench/bench_frame" "${bench_flags[@]}" --table="$rows" >"$output/bench_frame.txt"
if [ ${#merge_bench[@]} -gt 0 ]; then
    echo "The importer's merge (details: $output/bench_merge.txt)" >&2
    "$build/bench/bench_merge" "${bench_flags[@]}" --table="$rows" >"$output/bench_merge.txt"
fi

print_table
