#!/usr/bin/env bash
# Records the heavy scene's first frames as the host's GIF packet dumps
# (gif_000000.bin ...), with no display (SDL's dummy driver) and the null
# renderer: the display trace writes each frame's packets as they are drained.
#   bash scripts/dump-heavy-scene.sh <lyrport_heavy_scene> <heavy_scene.elf> <folder> [last frame]
set -euo pipefail
lyrport="$1" elf="$2" folder="$3" last="${4:-4}"
rm -rf "$folder"
mkdir -p "$folder"
# The dumps are appended to: a fresh folder, then the files in place at once.
partial="$folder/partial"
mkdir -p "$partial"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy LY1_RENDERER=null LY1_DISPTRACE="0-$last" \
  LY1_DISPDUMP="$partial" LY1_EXIT_AT="$((last + 2))" "$lyrport" "$elf" --mute > "$folder/run.log" 2>&1 \
  || { echo "dump-heavy-scene: lyrport failed"; cat "$folder/run.log"; exit 1; }
for frame in $(seq 0 "$last"); do
  name="$(printf 'gif_%06d.bin' "$frame")"
  [ -s "$partial/$name" ] || { echo "dump-heavy-scene: no $name"; cat "$folder/run.log"; exit 1; }
done
mv "$partial"/gif_*.bin "$folder/"
rmdir "$partial"
