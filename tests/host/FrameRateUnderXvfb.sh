#!/usr/bin/env bash
# The demo under a private Xvfb for 120 frames per renderer, in a 640x480
# window: the host's own run summary (LY1_STATS) must show the frames
# presented at the V-blank rate, on average within 10%. A loose check that
# catches a collapse of the frame rate, not a benchmark. A renderer's rate
# is only checked when the other processes kept at most a third of the
# cores busy over its own run (from /proc/stat, less the run's own CPU time;
# the load average lags by a minute): llvmpipe's present wants them all,
# and past that no renderer keeps any rate. The null renderer,
# which draws nothing, is always checked.
#   FrameRateUnderXvfb.sh <lyrport> <demo.elf> <demo_chart_writer> <renderer[:workers]>...
set -euo pipefail
lyrport="$1" demo_elf="$2" chart_writer="$3"
shift 3
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

# The busy and the total jiffies of all cores, from /proc/stat's first line
# (user nice system idle iowait irq softirq steal), and our Xvfb's own.
cpu_jiffies() {
  awk '/^cpu / { busy = $2 + $3 + $4 + $7 + $8 + $9; print busy, busy + $5 + $6; exit }' /proc/stat
  awk '{ print $14 + $15 }' "/proc/$xvfb_pid/stat"
}
cores="$(nproc)"
TIMEFORMAT='%3U %3S'

frames=120
# The default chart ends after about 33 frames; five times wider outlasts 120.
spread=5
# One run of a renderer: prints its line; returns 0 when the rate holds or is
# not checked, 1 when it misses, and ends the script on a broken run.
run_once() {
  local renderer="$1" name="$2" threads="$3" run="$4"
  { read -r busy_before total_before; read -r xvfb_before; } < <(cpu_jiffies)
  if ! { time env VAXO_DEFAULT_BOOT_ELF="$run/$(basename "$demo_elf")" LY1_RENDERER="$name" \
      LY1_SW_THREADS="$threads" LY1_STATS=1 LY1_WINDOW=640x480 LY1_EXIT_AT="$frames" "$lyrport" --mute \
      > "$run.out" 2> "$run.err"; } 2> "$run.time"; then
    echo "$renderer: lyrport failed"; cat "$run.err"; exit 1
  fi
  { read -r busy_after total_after; read -r xvfb_after; } < <(cpu_jiffies)
  summary="$(grep -h "^\[gs\] run: " "$run.out" | tail -1)"
  [ -n "$summary" ] || { echo "$renderer: no run summary"; cat "$run.out" "$run.err"; exit 1; }
  # Cores the other processes kept busy over the run: the machine's busy
  # share less this run's own user and system time and its Xvfb's.
  others="$(awk -v b0="$busy_before" -v t0="$total_before" -v b1="$busy_after" -v t1="$total_after" \
    -v x="$((xvfb_after - xvfb_before))" -v own="$(cat "$run.time")" -v hz="$(getconf CLK_TCK)" -v cores="$cores" \
    'BEGIN { split(own, o, " "); t = t1 - t0; if (t <= 0) { print 0; exit }
             b = b1 - b0 - x - (o[1] + o[2]) * hz; if (b < 0) b = 0; printf "%.1f", b / t * cores }')"
  # With vsync the host says which rate it matched to the monitor.
  rate="$(sed -n 's/.*: VBlanks at \([0-9.]*\) Hz.*/\1/p' "$run.err" | tail -1)"
  rate="${rate:-59.94}"
  echo "$renderer: ${summary#\[gs\] run: } (V-blanks at $rate Hz; other processes kept $others of $cores cores busy)"
  read -r shown fps < <(sed -n 's/^\[gs\] run: \([0-9]*\) frames in [0-9.]* s, \([0-9.]*\) fps.*/\1 \2/p' <<< "$summary")
  [ "${shown:-0}" -ge "$frames" ] || { echo "$renderer: $shown frames presented, $frames expected"; exit 1; }
  if [ "$name" != null ] && awk -v others="$others" -v cores="$cores" 'BEGIN { exit !(others > cores / 3) }'; then
    echo "$renderer: rate not checked: with $others of $cores cores busy elsewhere the machine is too busy to say"
    return 0
  fi
  awk -v fps="$fps" -v rate="$rate" 'BEGIN { d = fps - rate; if (d < 0) d = -d; exit !(d <= rate * 0.1) }' && return 0
  echo "$renderer: $fps fps is not within 10% of $rate"
  return 1
}

for renderer in "$@"; do
  name="${renderer%%:*}" threads="${renderer#*:}"
  [ "$threads" = "$renderer" ] && threads=2
  run="$work/$name-$threads"
  mkdir -p "$run"
  cp "$demo_elf" "$run/"
  "$chart_writer" "$run/CHART.BIN" "$spread"
  # A burst of other work can take a drawing renderer's cores for a second
  # (llvmpipe's threads feel a quarter of the cores busy elsewhere); a
  # collapse misses twice.
  run_once "$renderer" "$name" "$threads" "$run" ||
    { echo "$renderer: once more"; run_once "$renderer" "$name" "$threads" "$run"; } || exit 1
done
echo ok
