#!/usr/bin/env bash
# The X server goes away while a run is under way (VU1 on its own thread): the
# run ends through the usual shutdown with exit code 1 and its reason, not
# through Xlib's exit while the game thread runs, an abort or a hang.
set -euo pipefail
program="$1" elf="$2" nm="$3"
work="$(mktemp -d)"
source "$(dirname "$0")/StartXvfb.sh"
source "$(dirname "$0")/LoseDisplay.sh"

# The lifecycle guest entered at its endless loop: only the display's end stops it.
spin=$("$nm" "$elf" | awk '$3 == "spin_until_stopped" { print $1 }')
[ -n "$spin" ] || { echo "no spin_until_stopped in $elf"; exit 1; }
cp "$elf" "$work/spin.elf"
printf "$(printf '%08x' "0x$spin" | sed -E 's/(..)(..)(..)(..)/\\x\4\\x\3\\x\2\\x\1/')" |
  dd of="$work/spin.elf" bs=1 seek=24 conv=notrunc status=none

LY1_VU1_THREAD=1 "$program" "$work/spin.elf" --mute > "$work/out" 2>&1 &
pid=$!
lose_display_when "Starting execution" 0.5
grep -q "\[host\] VU1: on its own thread" "$work/out" || { cat "$work/out"; exit 1; }
echo ok
