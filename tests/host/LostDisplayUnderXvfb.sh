#!/usr/bin/env bash
# The X server goes away while a run is under way (VU1 on its own thread): the
# run ends through the usual shutdown with exit code 1 and its reason, not
# through Xlib's exit while the game thread runs, an abort or a hang.
set -euo pipefail
program="$1" elf="$2" nm="$3"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"

# The lifecycle guest entered at its endless loop: only the display's end stops it.
spin=$("$nm" "$elf" | awk '$3 == "spin_until_stopped" { print $1 }')
[ -n "$spin" ] || { echo "no spin_until_stopped in $elf"; exit 1; }
cp "$elf" "$work/spin.elf"
printf "$(printf '%08x' "0x$spin" | sed -E 's/(..)(..)(..)(..)/\\x\4\\x\3\\x\2\\x\1/')" |
  dd of="$work/spin.elf" bs=1 seek=24 conv=notrunc status=none

LY1_VU1_THREAD=1 "$program" "$work/spin.elf" --mute > "$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 300); do grep -q "Starting execution" "$work/out" && break; sleep 0.1; done
grep -q "Starting execution" "$work/out" || { echo "the run did not start"; cat "$work/out"; kill "$pid"; exit 1; }
sleep 0.5
kill "$xvfb_pid"
xvfb_pid=""
for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "the run did not end"; kill -9 "$pid"; cat "$work/out"; exit 1
fi
code=0
wait "$pid" || code=$?
[ "$code" -eq 1 ] || { echo "exit code $code"; cat "$work/out"; exit 1; }
grep -q "the connection to the X display was lost" "$work/out" || { cat "$work/out"; exit 1; }
grep -q "\[host\] VU1: on its own thread" "$work/out" || { cat "$work/out"; exit 1; }
if grep -q "\[terminate\]" "$work/out"; then cat "$work/out"; exit 1; fi
echo ok
