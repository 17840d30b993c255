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
  # inputs the session kept count too, by their kind (libFuzzer names them
  # crash-, leak-, timeout-, oom- or slow-unit- and a hash).
  kept=0
  declare -A kinds=()
  order=()
  if [ -e "$logs/.session" ]; then
    while IFS= read -r file; do
      [ -n "$file" ] || continue
      rest=${file##*/}
      rest=${rest#"$name"-}
      kind=${rest%-*}
      kind=${kind//-/ }
      [ -n "${kinds[$kind]:-}" ] || order+=("$kind")
      kinds[$kind]=$((${kinds[$kind]:-0} + 1))
      kept=$((kept + 1))
    done < <(find "$artifacts" -maxdepth 1 -name "$name-*" -newer "$logs/.session" 2>/dev/null | sort)
  fi
  line="fuzz target $name: ${count#\#} inputs, oom/timeout/crash ${faults:-? ? ?}"
  if [ "$kept" -ne 0 ]; then
    said=""
    for kind in "${order[@]}"; do
      n=${kinds[$kind]}
      plural=s
      [[ $kind == *sh ]] && plural=es
      [ "$n" -eq 1 ] && plural=""
      said+="${said:+, }$n $kind$plural"
    done
    line+=", kept in $artifacts/: $said"
  fi
  unset kinds
  echo "$line"
  # No status line: the target never ran, which is a fault as well.
  [ "$faults" = "0 0 0" ] && [ "$kept" -eq 0 ] || found=$((found + 1))
done
echo "fuzz: $found of $# targets found faults (inputs in $artifacts/)"
[ "$found" -eq 0 ]
