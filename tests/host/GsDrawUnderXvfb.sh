#!/usr/bin/env bash
# lyrport's entry over the GS drawing program under a private Xvfb: with the
# SDL host (VU1 on the game thread and on its own thread, then on SDL's dummy
# driver) the GS output read back without aspect correction at the 60th frame
# equals the program's reference picture; with the built-in window its
# screenshot does. The program's read-back (through the host's queue) equals
# it too, and the null renderer runs the program to its end. The software
# renderer draws its own picture (it samples triangles at the pixels' corners)
# alike with its work on the GS thread and on 2 and 4 workers, once under the
# dummy driver, and through its C++ span routines alone. Where the Direct3D 11 layer is built, its runs equal the reference.
set -euo pipefail
lyrport="$1" elf="$2" compare="$3" reference="$4" sw_reference="$5"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/EachHost.sh"

launch() {
  local name="$1"; shift
  mkdir -p "$work/$name"
  # The output blur off, so the output holds the merged picture as it is.
  if ! env LY1_GS_BLUR=0 LY1_SHOT_RAW=1 "$@" "$lyrport" "$elf" --mute --shot-every 60 --shots "$work/$name" \
      > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
}

run() {
  local name="$1"; shift
  launch "$name" "$@"
  grep -q "\[gs_draw\] read-back equals the reference" "$work/$name.out" \
    || { echo "$name: read-back"; cat "$work/$name.out"; exit 1; }
  # Under a sanitizer the built-in window draws too slowly to reach its 60th
  # frame before the program ends; its read-back is still checked above.
  if [ "$name" = raylib ] && [ -n "${LYR_SANITIZED_BUILD:-}" ]; then return; fi
  [ -f "$work/$name/frame_000060.png" ] || { echo "$name: no frame_000060.png"; ls "$work/$name"; exit 1; }
  # The SDL host's screenshot is aspect-corrected; its output picture is not.
  local picture="$work/$name/frame_000060.png"
  [ "$name" = raylib ] || picture="$work/$name/output_000060.png"
  "$compare" "$picture" "$reference" || { echo "$name: the picture differs"; exit 1; }
}

run_each_host
run dummy SDL_VIDEODRIVER=dummy
grep -q "\[gs\] renderer: OpenGL" "$work/dummy.err" || { cat "$work/dummy.err"; exit 1; }
if [ -n "${LYRPORT_D3D11:-}" ]; then
  run dx11 LY1_RENDERER=dx11
  grep -q "\[gs\] renderer: Direct3D 11 on llvmpipe" "$work/dx11.err" || { cat "$work/dx11.err"; exit 1; }
  run dx11_dummy LY1_RENDERER=dx11 SDL_VIDEODRIVER=dummy
  echo "dx11: both runs equal the reference" >&2
fi
# The first software run lists the keys it met in a USE_C_DRAW_SCANLINE file
# (each N: generated routines); a last run with every key Y draws through the
# C++ routines alone and must show the same picture.
choices="$work/draw_scanline_choices.txt"
for sw in "sw0 LY1_SW_THREADS=0 USE_C_DRAW_SCANLINE=$choices" "sw2 LY1_SW_THREADS=2" "sw4 LY1_SW_THREADS=4" \
          "sw4_dummy LY1_SW_THREADS=4 SDL_VIDEODRIVER=dummy"; do
  set -- $sw
  name="$1"; shift
  reference="$sw_reference" run "$name" LY1_RENDERER=sw GS_DRAW_REFERENCE="$sw_reference" "$@"
  grep -q "\[gs\] renderer: software" "$work/$name.err" || { cat "$work/$name.err"; exit 1; }
done
grep -q " N " "$choices" || { echo "no keys listed"; cat "$choices"; exit 1; }
sed -i 's/^\([0-9A-F]*\) N /\1 Y /' "$choices"
reference="$sw_reference" run sw4_cxx LY1_RENDERER=sw LY1_SW_THREADS=4 GS_DRAW_REFERENCE="$sw_reference" \
  USE_C_DRAW_SCANLINE="$choices"
! grep -q " N " "$choices" || { echo "a key met only with the C++ routines"; cat "$choices"; exit 1; }
"$compare" "$work/sw4_cxx/output_000060.png" "$work/sw0/output_000060.png" \
  || { echo "the C++ routines' picture differs from the generated ones'"; exit 1; }
launch null LY1_RENDERER=null
grep -q "\[gs\] renderer: null" "$work/null.err" || { cat "$work/null.err"; exit 1; }
echo ok
