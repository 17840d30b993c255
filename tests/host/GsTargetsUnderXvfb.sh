#!/usr/bin/env bash
# lyrport's entry over the render-target program (render-to-texture, a
# channel shuffle, a local-to-local move, a double-buffered display) under a
# private Xvfb: the built-in window (the runtime's CPU back end) shows the
# program's reference picture exactly; the SDL host's output picture with the
# default renderer, under Xvfb and under SDL's dummy driver, equals it within
# 1 LSB per channel on at most 0.5 % of the pixels. Every run's read-back
# equals the reference.
set -euo pipefail
lyrport="$1" elf="$2" png_compare="$3" reference="$4"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/GsDrawRun.sh"

tolerant_compare() { "$png_compare" --tolerance 1 --max-share 0.005 "$@"; }
compare="$png_compare"
run raylib LY1_RAYLIB=1
compare=tolerant_compare
for host in "default" "dummy SDL_VIDEODRIVER=dummy"; do
  set -- $host
  name="$1"; shift
  run "$name" "$@"
  grep -q "\[gs\] renderer: OpenGL" "$work/$name.err" || { cat "$work/$name.err"; exit 1; }
done
echo ok
