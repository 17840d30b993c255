#!/usr/bin/env bash
# The closing lines of a long fuzz session (scripts/fuzz.sh --long): one line
# per target from its log, and a non-zero exit when any target found a fault.
# The session started when LOG_FOLDER/.session was last touched.
#
#   bash scripts/fuzz-summary.sh LOG_FOLDER ARTIFACT_FOLDER NAME...
set -uo pipefail
logs=$1
artifacts=$2
shift 2
found=0
for name in "$@"; do
  # libFuzzer's fork mode counts inputs and faults on its status lines.
  last=$(grep '^#[0-9]*: ' "$logs/$name.log" 2>/dev/null | tail -n 1 || true)
  faults=$(echo "$last" | sed -n 's|.*oom/timeout/crash: \([0-9]*\)/\([0-9]*\)/\([0-9]*\).*|\1 \2 \3|p')
  count=${last%%:*}
  # A fault in a target's last job comes after its last status line: the
  # inputs the session kept count too.
  kept=0
  [ -e "$logs/.session" ] &&
    kept=$(find "$artifacts" -maxdepth 1 -name "$name-*" -newer "$logs/.session" 2>/dev/null | wc -l)
  line="fuzz target $name: ${count#\#} inputs, oom/timeout/crash ${faults:-? ? ?}"
  [ "$kept" -eq 0 ] || line+=", $kept input$([ "$kept" -eq 1 ] || echo s) kept in $artifacts/"
  echo "$line"
  # No status line: the target never ran, which is a fault as well.
  [ "$faults" = "0 0 0" ] && [ "$kept" -eq 0 ] || found=$((found + 1))
done
echo "fuzz: $found of $# targets found faults (inputs in $artifacts/)"
[ "$found" -eq 0 ]
