#!/usr/bin/env bash
# The X server goes away while the demo draws through the given renderer: the
# main thread comes back from its present by itself (no "does not return"
# from the watch), and the run ends through the usual shutdown with exit code
# 1 and its reason.
#   LostDisplayDemoUnderXvfb.sh <lyrport> <demo.elf> <demo_chart_writer> <renderer>
set -euo pipefail
program="$1" demo_elf="$2" chart_writer="$3" renderer="$4"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/LoseDisplay.sh"

# A chart spread out so that the demo still draws when the display goes.
cp "$demo_elf" "$work/demo.elf"
"$chart_writer" "$work/CHART.BIN" 60
LY1_RENDERER="$renderer" "$program" "$work/demo.elf" --mute --mc "$work/mc0" > "$work/out" 2>&1 &
pid=$!
lose_display_when "\[player\] beat 16"
if grep -q "the renderer does not return" "$work/out"; then echo "the present did not return"; cat "$work/out"; exit 1; fi
echo ok
