#!/usr/bin/env bash
# Runs every benchmark program of a build once, each case for the least time
# the library allows (one pass of its loop), to see that none crashes or
# reports an error. The figures are not looked at.
#
#   bash scripts/bench-once.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build}}
list="$build/bench/benchmarks.txt"
if [[ ! -f $list ]]; then
  echo "bench-once: no $list (configure with -DLYRPORT_BUILD_TESTS=ON)" >&2
  exit 1
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The window benches need an X display: a private Xvfb when there is none.
if [[ -z ${DISPLAY:-} ]] && command -v Xvfb >/dev/null; then
  work="$out"
  source tests/host/StartXvfb.sh
fi
# One program, its verdict in $out/NAME.rc; the figures are not compared, so
# the programs run side by side (most of their time is waiting on V-blank and
# window swaps).
run_one() {
  local program=$1 name
  name=$(basename "$program")
  # Google Benchmark 1.7 takes the minimum time in seconds; 0 runs one pass.
  # It exits 0 after a case reports an error, so the JSON report is read too.
  if ! "$program" --benchmark_min_time=0 --benchmark_out="$out/$name.json" --benchmark_out_format=json \
       >"$out/$name.log" 2>&1; then
    { echo "bench-once: $name failed:"; tail -n 20 "$out/$name.log"; } >"$out/$name.why"
  elif grep -q '"error_occurred": true' "$out/$name.json"; then
    { echo "bench-once: $name reported an error:"; grep -B2 -A2 '"error_message"' "$out/$name.json" || true; } \
      >"$out/$name.why"
  fi
}
jobs_at_once=${BENCH_JOBS:-$(nproc)}
# Our own runs only: the private Xvfb is a background job of this shell too.
pids=()
while IFS= read -r program; do
  [[ -n $program ]] || continue
  if (( ${#pids[@]} >= jobs_at_once )); then
    wait "${pids[0]}" || true
    pids=("${pids[@]:1}")
  fi
  run_one "$program" &
  pids+=($!)
done <"$list"
for pid in "${pids[@]}"; do wait "$pid" || true; done
failed=0
for why in "$out"/*.why; do
  [[ -e $why ]] || continue
  cat "$why" >&2
  failed=1
done
if [[ $failed -ne 0 ]]; then
  exit 1
fi
echo "bench-once: $(grep -c . "$list") benchmark programs ran"
