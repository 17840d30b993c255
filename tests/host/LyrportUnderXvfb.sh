#!/usr/bin/env bash
# lyrport under a private Xvfb: the demo runs to its end in a real SDL window
# (an X11 window handed to the renderer), with VU1 on the game thread and on
# its own thread, and with the built-in window when LY1_RAYLIB asks for it.
set -euo pipefail
lyrport="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/EachHost.sh"

run() {
  local name="$1"; shift
  if ! env "$@" "$lyrport" > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -q "Lyrport demo: 29 frames, paced on the V-blank" "$work/$name.out" \
    || { echo "$name: the demo did not finish"; cat "$work/$name.out"; exit 1; }
}

run_each_host
echo ok
