#!/usr/bin/env bash
# The long fuzz session's summary: a target whose last status line says no
# fault but that left an input in the artifacts folder during the session (a
# fault in its last job, after its last status line) is a target that found a
# fault; inputs left by an earlier session are not.
set -uo pipefail
summary=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/long" "$work/artifacts"
status() { echo "#$2: cov: 10 ft: 10 corp: 3 exec/s 100 oom/timeout/crash: $3 time: 150s job: 9 dft_time: 0" >"$work/long/$1.log"; }
fail() { echo "FAIL: $*"; echo "$out"; exit 1; }

status clean 1000 0/0/0
status late 2000 0/0/0
status counted 3000 0/1/0
# An earlier session's input, then this session's start, then its own.
echo old >"$work/artifacts/clean-crash-aaaa"
touch -d '1 hour ago' "$work/artifacts/clean-crash-aaaa"
touch -d '1 minute ago' "$work/long/.session"
echo slow >"$work/artifacts/late-timeout-bbbb"
status kinds 4000 0/0/0
for kept in crash-c1 crash-c2 leak-l1 oom-o1 slow-unit-s1; do echo kept >"$work/artifacts/kinds-$kept"; done

out=$(bash "$summary" "$work/long" "$work/artifacts" clean 2>&1) || fail "an earlier session's input counted"
[[ $out == *"fuzz target clean: 1000 inputs, oom/timeout/crash 0 0 0"* ]] || fail "clean target's line"
[[ $out == *"fuzz: 0 of 1 targets found faults"* ]] || fail "clean summary"

out=$(bash "$summary" "$work/long" "$work/artifacts" clean late counted 2>&1) && fail "faults reported as none"
[[ $out == *"fuzz target late: 2000 inputs, oom/timeout/crash 0 0 0, kept in $work/artifacts/: 1 timeout"$'\n'* ]] ||
  fail "the late fault's kept input is not named"
[[ $out == *"fuzz target counted: 3000 inputs, oom/timeout/crash 0 1 0"* ]] || fail "counted target's line"
[[ $out == *"fuzz: 2 of 3 targets found faults"* ]] || fail "the summary's count"
# Each kind of kept input is said, a slow unit as well as a crash.
out=$(bash "$summary" "$work/long" "$work/artifacts" kinds 2>&1) && fail "kept inputs reported as no fault"
[[ $out == *"fuzz target kinds: 4000 inputs, oom/timeout/crash 0 0 0, kept in $work/artifacts/: 2 crashes, 1 leak, 1 oom, 1 slow unit"$'\n'* ]] ||
  fail "the kinds of the kept inputs"
echo "fuzz summary: ok"
