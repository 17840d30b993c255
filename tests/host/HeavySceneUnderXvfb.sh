#!/usr/bin/env bash
# lyrport's entry over the heavy scene under a private Xvfb. The software
# renderer (4 workers) and the default renderer (the hardware renderer on
# OpenGL) run with no exit frame, so lyrport ends only when the program stops
# itself after its 600 frames, nearly all of which the host's run summary
# must count.
#   HeavySceneUnderXvfb.sh <lyrport_heavy_scene> <heavy_scene.elf>
set -euo pipefail
lyrport="$1" elf="$2"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

for renderer in sw:4 default; do
  vars=(LY1_STATS=1 LY1_WINDOW=640x480)
  [ "$renderer" = default ] || vars+=(LY1_RENDERER="${renderer%%:*}" LY1_SW_THREADS="${renderer#*:}")
  out="$work/${renderer%%:*}"
  if ! env "${vars[@]}" "$lyrport" "$elf" --mute > "$out.out" 2> "$out.err"; then
    echo "$renderer: lyrport failed"; tail -20 "$out.err"; exit 1
  fi
  grep -q "^Game thread returned" "$out.out" || { echo "$renderer: the program did not end"; tail -20 "$out.out"; exit 1; }
  if [ "$renderer" = default ]; then
    grep -q "\[gs\] renderer: OpenGL on " "$out.err" || { echo "default: not OpenGL"; tail -20 "$out.err"; exit 1; }
  fi
  summary="$(grep -h "^\[gs\] run: " "$out.out" | tail -1)"
  shown="$(sed -n 's/^\[gs\] run: \([0-9]*\) frames.*/\1/p' <<< "$summary")"
  # The last guest frame can end the program before the host presents it,
  # and a main thread that falls a V-blank behind on a loaded machine shows
  # only the newer of two frames: most, not all, of the 600 are presented.
  [ "${shown:-0}" -ge 570 ] || { echo "$renderer: ${shown:-no} frames, 570 or more expected"; tail -20 "$out.out"; exit 1; }
  echo "$renderer: ${summary#\[gs\] run: }"
done
echo ok
