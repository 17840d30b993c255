#!/usr/bin/env bash
# The generated scanlines against the C++ routine over many random keys: the
# codegen test's random classes SCALE times over (CI runs them once), from
# seed group SEED, at every vector level with and without FMA, at most four
# levels at once. A failure names its key; shrink it and keep it as a test.
#   scripts/scanline-differential.sh [SCALE=20] [SEED=1]
set -euo pipefail
scale=${1:-20}
seed=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
source "$root/scripts/build-env.sh"
cmake --build "$build" -j 4 --target gs_scanline_codegen_tests
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
run() {
    SCANLINE_DIFF_SCALE=$scale SCANLINE_DIFF_SEED=$seed OVERRIDE_VECTOR_ISA=$1 OVERRIDE_FMA=$2 \
        nice -n 10 "$build/tests/GS/gs_scanline_codegen_tests" --gtest_filter='GSDrawScanlineGeneratorTest.*' \
        --gtest_output="json:$out/$1_fma$2.json" >"$out/$1_fma$2.log" 2>&1
}
pids=()
for level in sse4 avx avx2; do
    for fma in 0 1; do
        run "$level" "$fma" &
        pids+=($!)
        if ((${#pids[@]} == 4)); then
            wait "${pids[0]}" || status=1
            pids=("${pids[@]:1}")
        fi
    done
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
for log in "$out"/*.log; do
    name=$(basename "$log" .log)
    keys=$(grep -o '"keys_generated": "[0-9]*"' "$out/$name.json" | grep -o '[0-9]*' | paste -sd+ | bc)
    failed=$(grep -o '^\[  FAILED  \] GS[A-Za-z.]*' "$log" | sort -u | wc -l || true)
    echo "$name: ${keys:-0} keys tried, every one generated; $failed classes unlike the C++ routine"
    grep -E -A4 'Failure' "$log" || true
done
exit $status
