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
failed=0
while IFS= read -r program; do
  [[ -n $program ]] || continue
  name=$(basename "$program")
  # Google Benchmark 1.7 takes the minimum time in seconds; 0 runs one pass.
  # It exits 0 after a case reports an error, so the JSON report is read too.
  if ! "$program" --benchmark_min_time=0 --benchmark_out="$out/$name.json" --benchmark_out_format=json \
       >"$out/$name.log" 2>&1; then
    echo "bench-once: $name failed:" >&2
    tail -n 20 "$out/$name.log" >&2
    failed=1
  elif grep -q '"error_occurred": true' "$out/$name.json"; then
    echo "bench-once: $name reported an error:" >&2
    grep -B2 -A2 '"error_message"' "$out/$name.json" >&2 || true
    failed=1
  fi
done <"$list"
if [[ $failed -ne 0 ]]; then
  exit 1
fi
echo "bench-once: $(grep -c . "$list") benchmark programs ran"
