#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (address and undefined-
# behaviour sanitizers) in their own folder, then fuzzes.
#
#   bash scripts/fuzz.sh                  every target, a short fixed pass from its
#                                         seed corpus (what scripts/test.sh runs)
#   bash scripts/fuzz.sh NAME [ARGS...]   one target with libFuzzer's own arguments,
#                                         e.g. -max_total_time=600 for a long session
#
# The short pass gives each target FUZZ_RUNS inputs (default 2000) or
# FUZZ_SECONDS seconds (default 10), whichever ends first, from its seeds alone,
# and runs FUZZ_JOBS targets at once (default: the processors we may use). New
# inputs go to $FUZZ_BUILD_DIR/corpus/NAME, never into the tree; a crashing
# input is written to $FUZZ_BUILD_DIR/artifacts/ and fails the run. Add it to
# tests/fuzz/corpus/NAME/ once fixed, so that it stays a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_RUNS=${FUZZ_RUNS:-2000}
FUZZ_SECONDS=${FUZZ_SECONDS:-10}
FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DLYRPORT_BUILD_TESTS=ON -DLYRPORT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYRPORT_WERROR=ON >/dev/null
# Only the targets and what they link.
cmake --build "$FUZZ_BUILD_DIR" --target lyr_fuzzers

mkdir -p "$FUZZ_BUILD_DIR/artifacts"
fuzz_one() {
  local name=$1
  shift
  local seeds=tests/fuzz/corpus/$name
  local found=$FUZZ_BUILD_DIR/corpus/$name
  # The short pass starts from the seeds alone, so that it is the same every time.
  [ -n "${FRESH_CORPUS:-}" ] && rm -rf "$found"
  mkdir -p "$found"
  "$FUZZ_BUILD_DIR/tests/fuzz/$name" -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/$name-" "$@" "$found" "$seeds"
}

if [ $# -gt 0 ]; then
  name=$1
  shift
  fuzz_one "$name" "$@"
  exit 0
fi

# One target of the short pass: a fixed seed, and a count and a time bound (a
# slow target such as gs_vsync_frame stops at the time), its log and exit code
# beside it.
short_pass_one() {
  local name=$1
  local log=$FUZZ_BUILD_DIR/$name.log
  local rc=0
  FRESH_CORPUS=1 fuzz_one "$name" -runs="$FUZZ_RUNS" -max_total_time="$FUZZ_SECONDS" -seed=1 \
    -max_len=65536 -rss_limit_mb=4096 >"$log" 2>&1 || rc=$?
  echo "$rc" >"$FUZZ_BUILD_DIR/$name.rc"
}

names=()
for dir in tests/fuzz/corpus/*/; do
  name=$(basename "$dir")
  [ -x "$FUZZ_BUILD_DIR/tests/fuzz/$name" ] || continue
  names+=("$name")
  rm -f "$FUZZ_BUILD_DIR/$name.rc"
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
  short_pass_one "$name" &
done
wait

failed=0
passed=0
for name in "${names[@]}"; do
  rc=$(cat "$FUZZ_BUILD_DIR/$name.rc" 2>/dev/null || echo missing)
  # libFuzzer's closing line: "Done N runs in S second(s)".
  done_line=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$FUZZ_BUILD_DIR/$name.log" | tail -n 1 || true)
  if [ "$rc" = 0 ]; then
    passed=$((passed + 1))
    echo "fuzz target $name: ${done_line#Done }s"
  else
    echo "fuzz target $name failed (exit $rc):"
    tail -n 40 "$FUZZ_BUILD_DIR/$name.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
