#!/usr/bin/env bash
# lyrport's entry over the VU transform drawing program under a private Xvfb:
# VU1 as generated code (the default) and as the runtime's interpreter
# (LY1_VU1=interp), each with VU1 on the game thread and on its own thread.
# Every run names its VU1 back end; the screenshot and the GS output at the
# 60th frame are the same pictures in all four, the output the program's
# reference picture (the two triangles over the background).
set -euo pipefail
lyrport="$1" elf="$2" compare="$3" reference="$4"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

run() {
  local name="$1" line="$2"; shift 2
  mkdir -p "$work/$name"
  # The output blur off, so the output holds the merged picture as it is.
  if ! env LY1_GS_BLUR=0 LY1_SHOT_RAW=1 "$@" "$lyrport" "$elf" --mute --shot-every 60 --shots "$work/$name" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -qF "[ly2] VU1: $line" "$work/$name.err" || { echo "$name: not on $line"; cat "$work/$name.err"; exit 1; }
  for picture in frame output; do
    [ -f "$work/$name/${picture}_000060.png" ] || { echo "$name: no ${picture}_000060.png"; ls "$work/$name"; exit 1; }
  done
}

run jit "Kelvane's vuJit" LY1_VU1_THREAD=0
run jit_worker "Kelvane's vuJit" LY1_VU1_THREAD=1
run interp "the runtime's interpreter" LY1_VU1=interp LY1_VU1_THREAD=0
run interp_worker "the runtime's interpreter" LY1_VU1=interp LY1_VU1_THREAD=1
"$compare" "$work/jit/output_000060.png" "$reference" || { echo "jit: the picture differs from the reference"; exit 1; }
for name in jit_worker interp interp_worker; do
  for picture in frame output; do
    "$compare" "$work/$name/${picture}_000060.png" "$work/jit/${picture}_000060.png" \
      || { echo "$name: ${picture}_000060.png differs from the recompiler's"; exit 1; }
  done
done
echo ok
