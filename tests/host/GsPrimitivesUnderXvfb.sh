#!/usr/bin/env bash
# lyrport's entry over the software renderer's primitives program under a
# private Xvfb: the built-in window (the runtime's CPU back end) shows the
# program's reference picture, and the software renderer, on the GS thread and
# on 2 and 4 workers and through its C++ span routines alone, its own (it
# samples triangles at the pixels' corners). The default renderer (the
# hardware renderer on OpenGL, its mipmapped sprites drawn from their levels),
# under Xvfb and under SDL's dummy driver, shows the software renderer's
# picture within 1 LSB per channel on at most 0.5 % of the pixels. The
# read-backs equal them too.
set -euo pipefail
lyrport="$1" elf="$2" png_compare="$3" reference="$4" sw_reference="$5" hw_reference="$5"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/GsDrawRun.sh"

GS_DRAW_REFERENCE="$reference" run raylib LY1_RAYLIB=1
run_software "$sw_reference"
run_default_renderer
echo ok
