#!/usr/bin/env bash
# lyrport's entry over the GS drawing program under a private Xvfb: with the
# built-in window its screenshot at the 60th frame equals the program's
# reference picture (the CPU back end's, which samples at the pixels'
# centres). The software renderer draws its own picture (it samples triangles
# at the pixels' corners) alike with its work on the GS thread and on 2 and 4
# workers, once under the dummy driver, and through its C++ span routines
# alone. With the SDL host and the default renderer (the hardware renderer on
# OpenGL; VU1 on the game thread and on its own thread, then on SDL's dummy
# driver) the GS output read back without aspect correction equals the
# software renderer's picture within 1 LSB per channel on at most 0.5 % of the
# pixels; so do the Direct3D 11 layer's runs where it is built. Each program's
# read-back (through the host's queue) equals its picture as well, and the
# null renderer runs the program to its end.
set -euo pipefail
lyrport="$1" elf="$2" png_compare="$3" reference="$4" sw_reference="$5" hw_reference="$5"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/EachHost.sh"
source "$(dirname "$0")/GsDrawRun.sh"

run_each_host run_hardware
# The dummy run also dumps each draw's configuration text.
run_hardware dummy SDL_VIDEODRIVER=dummy LY1_GS_DUMP="$work/dumps"
grep -q "\[gs\] renderer: OpenGL" "$work/dummy.err" || { cat "$work/dummy.err"; exit 1; }
ls "$work/dumps/"*_hwconfig.txt > /dev/null 2>&1 || { echo "no draw configuration dumped"; ls "$work/dumps"; exit 1; }
if [ -n "${LYRPORT_D3D11:-}" ]; then
  run_hardware dx11 LY1_RENDERER=dx11
  grep -q "\[gs\] renderer: Direct3D 11 on llvmpipe" "$work/dx11.err" || { cat "$work/dx11.err"; exit 1; }
  run_hardware dx11_dummy LY1_RENDERER=dx11 SDL_VIDEODRIVER=dummy
  echo "dx11: both runs equal the software renderer's picture within the tolerance" >&2
fi
run_software "$sw_reference"
launch null LY1_RENDERER=null
grep -q "\[gs\] renderer: null" "$work/null.err" || { cat "$work/null.err"; exit 1; }
echo ok
