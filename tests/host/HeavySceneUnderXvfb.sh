#!/usr/bin/env bash
# lyrport's entry over the heavy scene under a private Xvfb. The software
# renderer (4 workers) runs with no exit frame, so lyrport ends only when the
# program stops itself after its 600 frames, which the host's run summary
# must count.
# The default renderer still draws through the interim CPU renderer, about a
# second a frame here: it runs the first 30 frames (the host's exit frame).
#   HeavySceneUnderXvfb.sh <lyrport_heavy_scene> <heavy_scene.elf>
set -euo pipefail
lyrport="$1" elf="$2"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

# renderer frames: "end" waits for the program's end and its 600 frames.
for run in "sw:4 end" "default 30"; do
  set -- $run
  renderer="$1" frames="$2"
  vars=(LY1_STATS=1 LY1_WINDOW=640x480)
  [ "$renderer" = default ] || vars+=(LY1_RENDERER="${renderer%%:*}" LY1_SW_THREADS="${renderer#*:}")
  [ "$frames" = end ] || vars+=(LY1_EXIT_AT="$frames")
  out="$work/${renderer%%:*}"
  if ! env "${vars[@]}" "$lyrport" "$elf" --mute > "$out.out" 2> "$out.err"; then
    echo "$renderer: lyrport failed"; tail -20 "$out.err"; exit 1
  fi
  if [ "$frames" = end ]; then
    # The last guest frame can end the program before the host presents it.
    frames=599
    grep -q "^Game thread returned" "$out.out" || { echo "$renderer: the program did not end"; tail -20 "$out.out"; exit 1; }
  fi
  summary="$(grep -h "^\[gs\] run: " "$out.out" | tail -1)"
  shown="$(sed -n 's/^\[gs\] run: \([0-9]*\) frames.*/\1/p' <<< "$summary")"
  [ "${shown:-0}" -ge "$frames" ] || { echo "$renderer: ${shown:-no} frames, $frames expected"; tail -20 "$out.out"; exit 1; }
  echo "$renderer: ${summary#\[gs\] run: }"
done
echo ok
