#!/usr/bin/env bash
# lyrport's entry over the VU transform drawing program under a private Xvfb:
# VU1 as generated code (the default) and as the runtime's interpreter
# (LY1_VU1=interp), each with VU1 on the game thread and on its own thread.
# Every run names its VU1 back end; the screenshot and the GS output at the
# 60th frame are the same pictures in all four. They draw through the
# hardware renderer, which samples triangles at the pixels' corners: the
# output equals the software renderer's picture (the two triangles over the
# background) within 1 LSB per channel on at most 0.5 % of the pixels, and the
# software renderer's own output equals it exactly. The built-in window (the
# runtime's CPU back end, sampling at the centres) shows the program's
# reference picture.
set -euo pipefail
lyrport="$1" elf="$2" compare="$3" reference="$4" sw_reference="$5"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

run() {
  local name="$1" line="$2"; shift 2
  mkdir -p "$work/$name"
  # The output blur off, so the output holds the merged picture as it is; the
  # picture kept until the 60th frame's screenshot is saved.
  if ! env LY1_GS_BLUR=0 LY1_SHOT_RAW=1 GS_DRAW_AWAIT_SHOT=1 "$@" "$lyrport" "$elf" --mute --shot-every 60 --shots "$work/$name" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -qF "[ly2] VU1: $line" "$work/$name.err" || { echo "$name: not on $line"; cat "$work/$name.err"; exit 1; }
  local pictures="frame output"
  [ "$name" = raylib ] && pictures=frame
  for picture in $pictures; do
    [ -f "$work/$name/${picture}_000060.png" ] || { echo "$name: no ${picture}_000060.png"; ls "$work/$name"; exit 1; }
  done
}

run jit "Kelvane's vuJit" LY1_VU1_THREAD=0
run jit_worker "Kelvane's vuJit" LY1_VU1_THREAD=1
run interp "the runtime's interpreter" LY1_VU1=interp LY1_VU1_THREAD=0
run interp_worker "the runtime's interpreter" LY1_VU1=interp LY1_VU1_THREAD=1
run software "Kelvane's vuJit" LY1_RENDERER=sw
run raylib "Kelvane's vuJit" LY1_RAYLIB=1
"$compare" "$work/raylib/frame_000060.png" "$reference" || { echo "raylib: the picture differs from the reference"; exit 1; }
"$compare" "$work/software/output_000060.png" "$sw_reference" \
  || { echo "software: the picture differs from its reference"; exit 1; }
"$compare" --tolerance 1 --max-share 0.005 "$work/jit/output_000060.png" "$sw_reference" \
  || { echo "jit: the picture differs from the software renderer's"; exit 1; }
for name in jit_worker interp interp_worker; do
  for picture in frame output; do
    "$compare" "$work/$name/${picture}_000060.png" "$work/jit/${picture}_000060.png" \
      || { echo "$name: ${picture}_000060.png differs from the recompiler's"; exit 1; }
  done
done
echo ok
