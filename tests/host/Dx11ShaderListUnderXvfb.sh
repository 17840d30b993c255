#!/usr/bin/env bash
# lyrport with renderer = dx11 keeps "ly1_shaders_d3d11.bin" in the cache
# folder beside the executable: the first run compiles the OpenGL program list
# that comes with the game ("ly2_programs.bin" beside it) and writes the
# shader list at close, with the shaders the hardware renderer's draws
# compiled besides; the second run loads that list, reads no program list and
# compiles nothing more. A broken shader list is passed over without a word:
# the run falls back to the program list, or with a broken one too starts
# empty, and still ends well. Under a private Xvfb and on SDL's dummy driver.
set -euo pipefail
lyrport="$1" elf="$2"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

# The cache folder comes from the executable's own folder: a copy of it.
bin="$work/bin"
mkdir -p "$bin"
cp "$lyrport" "$bin/lyrport"

# Two programs: bytes 0-15 the pixel selector (texture function in byte 3),
# byte 16 the vertex selector, the rest zero.
record() { printf "\\x00\\x00\\x00\\x$1\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00"; printf "\\x$2"
           printf '\x00%.0s' $(seq 15); }
{ printf 'LY1PROGS\x7a\x00\x00\x00\x20\x00\x00\x00'; record 04 00; record 00 02; } > "$bin/ly2_programs.bin"
[ "$(stat -c %s "$bin/ly2_programs.bin")" = 80 ] || { echo "program list not 80 bytes"; exit 1; }

run() {
  local name="$1"; shift
  if ! env LY1_RENDERER=dx11 "$@" "$bin/lyrport" "$elf" --mute > "$work/$name.out" 2> "$work/$name.err"; then
    echo "$name: lyrport failed"; cat "$work/$name.err"; exit 1
  fi
  grep -q "\[gs\] renderer: Direct3D 11 on llvmpipe" "$work/$name.err" || { cat "$work/$name.err"; exit 1; }
}
list="$bin/cache/ly1_shaders_d3d11.bin"

for driver in x11 dummy; do
  rm -rf "$bin/cache"
  run "first_$driver" SDL_VIDEODRIVER=$driver
  grep -Eq "^\[gs\] 4 Direct3D 11 shaders ready in [0-9]+ ms \(the first time: compiled from the OpenGL list that comes with the game\)$" \
    "$work/first_$driver.err" || { echo "first_$driver: no first-time line"; cat "$work/first_$driver.err"; exit 1; }
  # Header (16 bytes), the vertex selectors' count and the selectors (4
  # bytes each), the pixel selectors (16 each): the two programs' among them.
  [ -f "$list" ] || { echo "first_$driver: no shader list"; ls -R "$bin"; exit 1; }
  [ "$(head -c 8 "$list")" = LY1D3D11 ] || { echo "first_$driver: not a shader list"; exit 1; }
  size="$(stat -c %s "$list")"
  vertex="$(od -An -j16 -N4 -tu4 "$list" | tr -d ' ')"
  pixel=$(( (size - 20 - 4 * vertex) / 16 ))
  [ "$vertex" -ge 2 ] && [ "$pixel" -ge 2 ] && [ $(( 20 + 4 * vertex + 16 * pixel )) = "$size" ] \
    || { echo "first_$driver: shader list of $size bytes, $vertex vertex selectors"; exit 1; }
  vertex_selectors="$(od -An -v -j20 -N$(( 4 * vertex )) -tu4 -w4 "$list" | tr -d ' ')"
  pixel_selectors="$(od -An -v -j$(( 20 + 4 * vertex )) -tx1 -w16 "$list")"
  for v in 0 2; do
    grep -qx "$v" <<< "$vertex_selectors" || { echo "first_$driver: no vertex selector $v"; exit 1; }
  done
  for p in " 00 00 00 04$(printf ' 00%.0s' $(seq 12))" "$(printf ' 00%.0s' $(seq 16))"; do
    grep -qx "$p" <<< "$pixel_selectors" || { echo "first_$driver: no pixel selector$p"; exit 1; }
  done
  cp "$list" "$work/first_list"

  # The program list stays: had the second run read it, its ready line
  # would say it was the first time.
  run "second_$driver" SDL_VIDEODRIVER=$driver
  grep -Eq "^\[gs\] $(( vertex + pixel )) Direct3D 11 shaders ready in [0-9]+ ms$" "$work/second_$driver.err" \
    || { echo "second_$driver: no ready line"; cat "$work/second_$driver.err"; exit 1; }
  cmp -s "$list" "$work/first_list" || { echo "second_$driver: compiled shaders the list did not hold"; exit 1; }

  # A shader list cut inside its vertex selectors is passed over silently:
  # the program list serves as on a first run.
  head -c 27 "$work/first_list" > "$list"
  run "fallback_$driver" SDL_VIDEODRIVER=$driver
  grep -Eq "^\[gs\] 4 Direct3D 11 shaders ready in [0-9]+ ms \(the first time: " "$work/fallback_$driver.err" \
    || { echo "fallback_$driver: not from the program list"; cat "$work/fallback_$driver.err"; exit 1; }
  if grep -q "ly1_shaders_d3d11.bin" "$work/fallback_$driver.err"; then
    echo "fallback_$driver: the broken list was named"; exit 1
  fi

  # Both broken: nothing preloaded, nothing said, the run ends well.
  head -c 27 "$work/first_list" > "$list"
  mv "$bin/ly2_programs.bin" "$work/ly2_programs.bin"
  printf 'broken' > "$bin/ly2_programs.bin"
  run "broken_$driver" SDL_VIDEODRIVER=$driver
  if grep -Eq "ly1_shaders_d3d11.bin|ly2_programs.bin|Direct3D 11 shaders ready" "$work/broken_$driver.err"; then
    echo "broken_$driver: named or preloaded"; cat "$work/broken_$driver.err"; exit 1
  fi
  [ "$(cat "$bin/ly2_programs.bin")" = broken ] || { echo "broken_$driver: the program list was rewritten"; exit 1; }
  mv "$work/ly2_programs.bin" "$bin/ly2_programs.bin"
done
echo ok
