#!/usr/bin/env bash
# The demo under a private Xvfb for 120 frames per renderer, in a 640x480
# window: the host's own run summary (LY1_STATS) must show the frames
# presented at the V-blank rate, on average within 10%. A loose check that
# catches a collapse of the frame rate, not a benchmark. A renderer's rate
# is only checked while the machine has a core to spare (1-minute load below
# the core count): past that no renderer keeps any rate; the null renderer,
# which draws nothing, is always checked.
#   FrameRateUnderXvfb.sh <lyrport> <demo.elf> <demo_chart_writer> <renderer[:workers]>...
set -euo pipefail
lyrport="$1" demo_elf="$2" chart_writer="$3"
shift 3
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

frames=120
# The default chart ends after about 33 frames; five times wider outlasts 120.
spread=5
for renderer in "$@"; do
  name="${renderer%%:*}" threads="${renderer#*:}"
  [ "$threads" = "$renderer" ] && threads=2
  run="$work/$name-$threads"
  mkdir -p "$run"
  cp "$demo_elf" "$run/"
  "$chart_writer" "$run/CHART.BIN" "$spread"
  if ! env VAXO_DEFAULT_BOOT_ELF="$run/$(basename "$demo_elf")" LY1_RENDERER="$name" LY1_SW_THREADS="$threads" \
      LY1_STATS=1 LY1_WINDOW=640x480 LY1_EXIT_AT="$frames" "$lyrport" --mute > "$run.out" 2> "$run.err"; then
    echo "$renderer: lyrport failed"; cat "$run.err"; exit 1
  fi
  summary="$(grep -h "^\[gs\] run: " "$run.out" | tail -1)"
  [ -n "$summary" ] || { echo "$renderer: no run summary"; cat "$run.out" "$run.err"; exit 1; }
  # With vsync the host says which rate it matched to the monitor.
  rate="$(sed -n 's/.*: VBlanks at \([0-9.]*\) Hz.*/\1/p' "$run.err" | tail -1)"
  rate="${rate:-59.94}"
  echo "$renderer: ${summary#\[gs\] run: } (V-blanks at $rate Hz)"
  read -r shown fps < <(sed -n 's/^\[gs\] run: \([0-9]*\) frames in [0-9.]* s, \([0-9.]*\) fps.*/\1 \2/p' <<< "$summary")
  [ "${shown:-0}" -ge "$frames" ] || { echo "$renderer: $shown frames presented, $frames expected"; exit 1; }
  load="$(cut -d' ' -f1 /proc/loadavg)"
  if [ "$name" != null ] && awk -v load="$load" -v cores="$(nproc)" 'BEGIN { exit !(load >= cores) }'; then
    echo "$renderer: rate not checked, load $load on $(nproc) cores"
    continue
  fi
  awk -v fps="$fps" -v rate="$rate" 'BEGIN { d = fps - rate; if (d < 0) d = -d; exit !(d <= rate * 0.1) }' \
    || { echo "$renderer: $fps fps is not within 10% of $rate"; exit 1; }
done
echo ok
