#!/usr/bin/env bash
# The CPU GS back end against references of its rules over random cases:
# COUNT cases per family (one-pixel draws, primitives, and transfers, CLUT
# loads, fills and displays), split over JOBS processes (at most 4, under
# nice). Each process names its first failures; shrink each to its smallest
# case and keep it as a test in tests/graphics.
#   scripts/cpuback-campaign.sh [COUNT=20000] [FIRST_SEED=1]
# FIRST_SEED S names a block of four seeds: job j runs seed 4*S + j, so runs
# with different FIRST_SEEDs share no random stream.
# BUILD_DIR (default build) holds the built gs_cpu_backend_campaign; JOBS
# defaults to 4. CI runs seed 1 with 300 cases.
set -euo pipefail
count=${1:-20000}
first=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
exe=$build/tests/graphics/gs_cpu_backend_campaign
source "$root/scripts/campaign-jobs.sh"
campaign_jobs "$count" "$first" "$exe" gs_cpu_backend_campaign
(( ${#first} <= 10 && 10#$first < 1073741824 )) || { echo "FIRST_SEED must be below 1073741824" >&2; exit 2; }
first=$(( 10#$first ))
pids=()
for ((j = 0; j < jobs; ++j)); do
    n=$(( count - j * per ))
    (( n > per )) && n=$per
    (( n <= 0 )) && break
    nice -n 10 "$exe" all $(( first * 4 + j )) "$n" >"$out/$j.log" 2>&1 &
    pids+=($!)
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
passed=0
failed=0
for log in "$out"/*.log; do
    grep -v '^campaign: ' "$log" || true
    line=$(grep '^campaign: ' "$log" || echo "campaign: 0 passed, 1 failed")
    read -r p f < <(sed -E 's/campaign: ([0-9]+) passed, ([0-9]+) failed/\1 \2/' <<<"$line")
    passed=$(( passed + p ))
    failed=$(( failed + f ))
done
echo "campaign: $passed passed, $failed failed"
exit $status
