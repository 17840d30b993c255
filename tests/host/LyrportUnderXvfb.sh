#!/usr/bin/env bash
# lyrport under a private Xvfb: the demo runs to its end in a real SDL window
# (an X11 window handed to the renderer), with VU1 on the game thread and on
# its own thread, and with the built-in window when LY1_RAYLIB asks for it.
set -euo pipefail
lyrport="$1"
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
  display="$(head -n1 "$work/displayfd" 2>/dev/null || true)"
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY

run() {
  local name="$1"; shift
  if ! env "$@" "$lyrport" > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -q "Lyrport demo: 29 frames, paced on the V-blank" "$work/$name.out" \
    || { echo "$name: the demo did not finish"; cat "$work/$name.out"; exit 1; }
}

run game_thread LY1_VU1_THREAD=0
grep -q "\[gs\] renderer: software" "$work/game_thread.err" || { cat "$work/game_thread.err"; exit 1; }
grep -q "\[host\] VU1: on the EE's thread" "$work/game_thread.err" || { cat "$work/game_thread.err"; exit 1; }
run worker LY1_VU1_THREAD=1
grep -q "\[host\] VU1: on its own thread" "$work/worker.err" || { cat "$work/worker.err"; exit 1; }
run raylib LY1_RAYLIB=1
if grep -q "\[gs\] renderer" "$work/raylib.err"; then echo "raylib: the SDL host ran"; exit 1; fi
echo ok
