#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (address and undefined-
# behaviour sanitizers) in their own folder, then fuzzes.
#
#   bash scripts/fuzz.sh                  every target, a short fixed pass from its
#                                         seed corpus (what scripts/test.sh runs)
#   bash scripts/fuzz.sh NAME [ARGS...]   one target with libFuzzer's own arguments,
#                                         e.g. -max_total_time=600 for a long session
#   bash scripts/fuzz.sh --long [SECONDS [NAME...]]
#                                         every target (or the NAMEs, in that order)
#                                         for SECONDS (default 600), FUZZ_LONG_JOBS at
#                                         once (default 4), under nice; FUZZ_SEED=N
#                                         gives the k-th target libFuzzer's seed N+k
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
# The targets' scratch files and folders (memory_card_folder lays down and
# removes whole card folders for every input) go to memory when we may write
# there: on a disk the file system's inode churn, not the target, sets the pace.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
fuzz_one() {
  local name=$1
  shift
  local seeds=tests/fuzz/corpus/$name
  local found=$FUZZ_BUILD_DIR/corpus/$name
  # The short pass starts from the seeds alone, so that it is the same every time.
  [ -n "${FRESH_CORPUS:-}" ] && rm -rf "$found"
  mkdir -p "$found"
  local run=()
  [ -n "${FUZZ_NICE:-}" ] && run=(nice -n "$FUZZ_NICE")
  # A target's dictionary: the words and magic numbers of its format.
  local dict=()
  [ -f "tests/fuzz/dict/$name.dict" ] && dict=(-dict="tests/fuzz/dict/$name.dict")
  "${run[@]}" "$FUZZ_BUILD_DIR/tests/fuzz/$name" -artifact_prefix="$FUZZ_BUILD_DIR/artifacts/$name-" "${dict[@]}" "$@" \
    "$found" "$seeds"
}

# A long session: one libFuzzer process per target that goes on past a crash,
# a hang (an input slower than 10 seconds) or 2 GiB of memory, so that one
# session finds them all; each is written to the artifacts folder. Its
# log is $FUZZ_BUILD_DIR/long/NAME.log.
if [ "${1:-}" = --long ]; then
  seconds=${2:-600}
  [[ $seconds =~ ^[0-9]+$ ]] || { echo "fuzz: --long SECONDS must be a whole number: $seconds" >&2; exit 2; }
  jobs_at_once=${FUZZ_LONG_JOBS:-4}
  mkdir -p "$FUZZ_BUILD_DIR/long"
  # The session's start, against which the summary finds the inputs it kept.
  touch "$FUZZ_BUILD_DIR/long/.session"
  shift $(($# > 1 ? 2 : $#))
  long_one() {
    local seed=()
    [ -n "${FUZZ_SEED:-}" ] && seed=(-seed=$((FUZZ_SEED + $2)))
    fuzz_one "$1" "${seed[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$seconds" \
      -timeout=10 -rss_limit_mb=2048 >"$FUZZ_BUILD_DIR/long/$1.log" 2>&1 || true
  }
  wanted=("$@")
  if [ ${#wanted[@]} -eq 0 ]; then
    # Every corpus whose target is built.
    for dir in tests/fuzz/corpus/*/; do
      name=$(basename "$dir")
      if [ -x "$FUZZ_BUILD_DIR/tests/fuzz/$name" ]; then wanted+=("$name"); fi
    done
  else
    # A name given that is no target is a mistake, not a target to skip; one
    # given twice would run two sessions on the same corpus.
    declare -A given=()
    for name in "${wanted[@]}"; do
      [ -x "$FUZZ_BUILD_DIR/tests/fuzz/$name" ] || { echo "fuzz: no target $name" >&2; exit 2; }
      [ -z "${given[$name]:-}" ] || { echo "fuzz: target $name given twice" >&2; exit 2; }
      given[$name]=1
    done
  fi
  names=()
  for name in "${wanted[@]}"; do
    names+=("$name")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
    FUZZ_NICE=10 long_one "$name" "${#names[@]}" &
  done
  wait
  bash scripts/fuzz-summary.sh "$FUZZ_BUILD_DIR/long" "$FUZZ_BUILD_DIR/artifacts" "${names[@]}"
  exit
fi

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
