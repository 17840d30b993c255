#!/usr/bin/env bash
# lyrport's entry over the render-target program (render-to-texture, a
# channel shuffle, a local-to-local move, a double-buffered display) under a
# private Xvfb: the built-in window (the runtime's CPU back end) shows the
# program's reference picture exactly, and the software renderer its own (it
# samples triangles at the pixels' corners). The SDL host's output picture
# with the default renderer (the hardware renderer on OpenGL), under Xvfb and
# under SDL's dummy driver, equals the software renderer's within 1 LSB per
# channel on at most 0.5 % of the pixels. Every run's read-back equals its
# picture likewise.
set -euo pipefail
lyrport="$1" elf="$2" png_compare="$3" reference="$4" sw_reference="$5" hw_reference="$5"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/GsDrawRun.sh"

run raylib LY1_RAYLIB=1
reference="$sw_reference" run software LY1_RENDERER=sw GS_DRAW_REFERENCE="$sw_reference"
grep -q "\[gs\] renderer: software" "$work/software.err" || { cat "$work/software.err"; exit 1; }
run_default_renderer
echo ok
