#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ and prints one table: every figure beside
# its baseline measured in the same run, their ratio and the goal. Without a display it runs
# itself under Xvfb (the frames and the start-up need one).
#   bench/run.sh           everything, a few minutes
#   bench/run.sh --smoke   tiny inputs and short runs, to see that it all still works
# MESHALON_BENCH_BUILD_DIR picks another build folder; MESHALON_BENCH_ROUNDS the number of
# interleaved start-up rounds (default 10).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MESHALON_BENCH_BUILD_DIR:-$root/build-bench}"
mode="${1:-}"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DMESHALON_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target bench_mesh bench_frame startup_viewer startup_baseline

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rows="$work/rows.md"
viewer="$build/bench/startup_viewer"
baseline="$build/bench/startup_baseline"

if [ "$mode" = "--smoke" ]; then
    rounds=1 runs=2 memory_runs=1 bench_flags=(--smoke)
else
    rounds="${MESHALON_BENCH_ROUNDS:-10}" runs=3 memory_runs=9 bench_flags=()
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

row() { # figure value baseline-name baseline-value ratio goal
    awk -v figure="$1" -v value="$2" -v name="$3" -v base="$4" -v ratio="$5" -v goal="$6" 'BEGIN {
        printf "| %s | %s | %s | %s | %.3f× | ≤ %.2f× | %s |\n", figure, value, name, base, ratio,
            goal, (ratio <= goal) ? "yes" : "**no**" }'
}
ms() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }
{
    row "Start-up to first frame, median of $((rounds * runs)) runs ($rounds rounds)" \
        "$(ms "$viewer_seconds")" "an empty QOpenGLWidget window" "$(ms "$baseline_seconds")" \
        "$startup_ratio" 1.10
    row "Start-up peak memory, median of $memory_runs runs" "$(mb "$viewer_kb")" \
        "an empty QOpenGLWidget window" "$(mb "$baseline_kb")" "$memory_ratio" 1.08
} >>"$rows"

# Google Benchmark's own output stays in the build folder for a closer look.
output="$build/bench-output"
mkdir -p "$output"
echo "Loading and rotation (details: $output/bench_mesh.txt)" >&2
"$build/bench/bench_mesh" "${bench_flags[@]}" --table="$rows" >"$output/bench_mesh.txt"
echo "Frames (details: $output/bench_frame.txt)" >&2
"$build/bench/bench_frame" "${bench_flags[@]}" --table="$rows" >"$output/bench_frame.txt"

{
    echo "| Figure | Value | Baseline | Baseline value | Ratio | Goal | Met |"
    echo "|---|---|---|---|---|---|---|"
    cat "$rows"
    echo
    echo "$(date), $(nproc) cores, commit $(git -C "$root" describe --always --dirty 2>/dev/null ||
        echo 'unknown'); built-in mesh: $(wc -l <"$root/data/face-vertices.txt") vertices," \
        "$(wc -l <"$root/data/face-index.txt") faces"
} >"$output/table.md"
echo
cat "$output/table.md"
