#!/usr/bin/env bash
# lyrport's entry over the GS drawing program under a private Xvfb: with the
# SDL host (VU1 on the game thread and on its own thread) and with the
# built-in window, the 60th frame's screenshot equals the program's reference
# picture, and the program's read-back (through the host's queue) equals it too.
set -euo pipefail
lyrport="$1" elf="$2" compare="$3" reference="$4"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/EachHost.sh"

run() {
  local name="$1"; shift
  mkdir -p "$work/$name"
  if ! env "$@" "$lyrport" "$elf" --mute --shot-every 60 --shots "$work/$name" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -q "\[gs_draw\] read-back equals the reference" "$work/$name.out" \
    || { echo "$name: read-back"; cat "$work/$name.out"; exit 1; }
  # Under a sanitizer the built-in window draws too slowly to reach its 60th
  # frame before the program ends; its read-back is still checked above.
  if [ "$name" = raylib ] && [ -n "${LYR_SANITIZED_BUILD:-}" ]; then return; fi
  [ -f "$work/$name/frame_000060.png" ] || { echo "$name: no frame_000060.png"; ls "$work/$name"; exit 1; }
  "$compare" "$work/$name/frame_000060.png" "$reference" || { echo "$name: the picture differs"; exit 1; }
}

run_each_host
echo ok
