#!/usr/bin/env bash
# lyrport's entry over the GS drawing program under a private Xvfb, with the
# hardware renderer on OpenGL and every draw sent through its software
# fallback: the fallback drew all four of the program's draws (its count is
# said when the renderer goes), the program's read-back equals the software
# renderer's reference, and so does the 60th frame's output picture (the
# screenshot without aspect correction) within 1 LSB per channel on at most
# 0.5 % of the pixels.
set -euo pipefail
lyrport="$1" elf="$2" png_compare="$3" reference="$4"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/GsDrawRun.sh"

compare=tolerant_compare
run fallback
grep -q "\[gs\] renderer: OpenGL on " "$work/fallback.err" || { cat "$work/fallback.err"; exit 1; }
draws="$(sed -n 's/^\[sw fallback\] draws: \([0-9]*\)$/\1/p' "$work/fallback.err")"
[ "$draws" = 4 ] || { echo "the fallback drew ${draws:-no} draws, not 4"; cat "$work/fallback.err"; exit 1; }
echo "ok: $draws draws through the software fallback"
