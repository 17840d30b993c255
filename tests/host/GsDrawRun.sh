# Sourced by the tests that run lyrport over a GS drawing program under Xvfb
# ($lyrport, $elf, $png_compare, $reference and $work set by the caller;
# $compare, the picture check, is lyr_png_compare unless the caller names
# another).
# `launch <name> <VAR=value>...` runs the program with its screenshots in
# $work/<name>; `run` also keeps the picture until the 60th frame's
# screenshot is saved (but for the built-in window under a sanitizer), and
# checks the program's read-back against the reference and that frame's
# output picture (the built-in window's screenshot) equal to $reference.
compare="${compare:-$png_compare}"
# Within 1 LSB per channel on at most 0.5 % of the pixels.
tolerant_compare() { "$png_compare" --tolerance 1 --max-share 0.005 "$@"; }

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
  # Under a sanitizer the built-in window draws too slowly to reach its 60th
  # frame in reasonable time; its read-back is still checked below.
  local sanitized_raylib=
  [ "$name" = raylib ] && [ -n "${LYR_SANITIZED_BUILD:-}" ] && sanitized_raylib=1
  launch "$name" GS_DRAW_AWAIT_SHOT=$([ -n "$sanitized_raylib" ] || echo 1) "$@"
  grep -q "\[gs_draw\] read-back equals the reference" "$work/$name.out" \
    || { echo "$name: read-back"; cat "$work/$name.out"; exit 1; }
  [ -z "$sanitized_raylib" ] || return 0
  [ -f "$work/$name/frame_000060.png" ] || { echo "$name: no frame_000060.png"; ls "$work/$name"; exit 1; }
  # The SDL host's screenshot is aspect-corrected; its output picture is not.
  local picture="$work/$name/frame_000060.png"
  [ "$name" = raylib ] || picture="$work/$name/output_000060.png"
  "$compare" "$picture" "$reference" || { echo "$name: the picture differs"; exit 1; }
}

# run_software <reference>: the software renderer on the GS thread and on 2 and
# 4 workers (once under SDL's dummy driver) shows <reference>. The first run
# lists the keys it met in a USE_C_DRAW_SCANLINE file (each N: generated
# routines); a last run with every key Y draws through the C++ routines alone
# and must show the same picture.
run_software() {
  local expected="$1" choices="$work/draw_scanline_choices.txt" sw name
  for sw in "sw0 LY1_SW_THREADS=0 USE_C_DRAW_SCANLINE=$choices" "sw2 LY1_SW_THREADS=2" "sw4 LY1_SW_THREADS=4" \
            "sw4_dummy LY1_SW_THREADS=4 SDL_VIDEODRIVER=dummy"; do
    set -- $sw
    name="$1"; shift
    reference="$expected" run "$name" LY1_RENDERER=sw GS_DRAW_REFERENCE="$expected" "$@"
    grep -q "\[gs\] renderer: software" "$work/$name.err" || { cat "$work/$name.err"; exit 1; }
  done
  grep -q " N " "$choices" || { echo "no keys listed"; cat "$choices"; exit 1; }
  sed -i 's/^\([0-9A-F]*\) N /\1 Y /' "$choices"
  reference="$expected" run sw4_cxx LY1_RENDERER=sw LY1_SW_THREADS=4 GS_DRAW_REFERENCE="$expected" \
    USE_C_DRAW_SCANLINE="$choices"
  ! grep -q " N " "$choices" || { echo "a key met only with the C++ routines"; cat "$choices"; exit 1; }
  "$compare" "$work/sw4_cxx/output_000060.png" "$work/sw0/output_000060.png" \
    || { echo "the C++ routines' picture differs from the generated ones'"; exit 1; }
}

# run_hardware <name> <VAR=value>...: `run` through the hardware renderer,
# which samples triangles at the pixels' corners as the software renderer does
# and may round Gouraud colours and blends one step apart from it: the
# read-back and the picture equal $hw_reference (the software renderer's
# picture) within the tolerance above.
run_hardware() {
  local name="$1"; shift
  reference="$hw_reference" compare=tolerant_compare run "$name" GS_DRAW_REFERENCE="$hw_reference" \
    GS_DRAW_TOLERANCE=1 GS_DRAW_MAX_SHARE=0.005 "$@"
}

# run_default_renderer: run_hardware through the default renderer (the
# hardware renderer on OpenGL) under Xvfb and under SDL's dummy driver.
run_default_renderer() {
  local host name
  for host in "default" "dummy SDL_VIDEODRIVER=dummy"; do
    set -- $host
    name="$1"; shift
    run_hardware "$name" "$@"
    grep -q "\[gs\] renderer: OpenGL" "$work/$name.err" || { cat "$work/$name.err"; exit 1; }
  done
}
