#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (address and undefined-
# behaviour sanitizers) in their own folder, then fuzzes.
#
#   bash scripts/fuzz.sh                  every target, a short fixed pass from its
#                                         seed corpus (what scripts/test.sh runs)
#   bash scripts/fuzz.sh NAME [ARGS...]   one target with libFuzzer's own arguments,
#                                         e.g. -max_total_time=600 for a long session
#
# FUZZ_RUNS sets the inputs per target of the short pass (default 2000), which
# starts from the seeds alone. New inputs go to $FUZZ_BUILD_DIR/corpus/NAME,
# never into the tree; a crashing
# input is written to $FUZZ_BUILD_DIR/artifacts/ and fails the run. Add it to
# tests/fuzz/corpus/NAME/ once fixed, so that it stays a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
FUZZ_RUNS=${FUZZ_RUNS:-2000}

CC=clang CXX=clang++ cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DLYRPORT_BUILD_TESTS=ON -DLYRPORT_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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

failed=0
passed=0
for dir in tests/fuzz/corpus/*/; do
  name=$(basename "$dir")
  [ -x "$FUZZ_BUILD_DIR/tests/fuzz/$name" ] || continue
  # A fixed seed and count: the same pass every time, seconds per target.
  if FRESH_CORPUS=1 fuzz_one "$name" -runs="$FUZZ_RUNS" -seed=1 -max_len=65536 -rss_limit_mb=4096 \
       >"$FUZZ_BUILD_DIR/$name.log" 2>&1; then
    passed=$((passed + 1))
  else
    echo "fuzz target $name failed:"
    tail -n 40 "$FUZZ_BUILD_DIR/$name.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
