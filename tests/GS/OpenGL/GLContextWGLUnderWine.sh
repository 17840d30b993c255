#!/usr/bin/env bash
# Runs the Windows build's WGL context tests under Wine in a private Xvfb.
# The Wine prefix lives outside the clone (LYR_WINE_PREFIX, by default
# ~/.cache/lyrport-wine) and is made on first use.
set -euo pipefail
wine="$1"
tests="$2"
wineserver="$(dirname "$wine")/wineserver"
prefix="${LYR_WINE_PREFIX:-$HOME/.cache/lyrport-wine}"
work="$(mktemp -d)"
source "$(dirname "$0")/../../host/StartXvfb.sh"

export WINEPREFIX="$prefix" WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs, no menu entries on the host.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$(dirname "$prefix")"

# One run at a time on the prefix. Every worktree's run shares it, and so
# its wineserver: that has one desktop, on the display of the run that
# started it, where FindWindowW sees every run's windows, and a run that
# ends takes its display from under the others. The lock is held to the end
# (the wineserver inherits it, so a server that outlives us holds it too);
# the wait is bounded, since a run takes seconds.
lock_wait=${LYR_WINE_LOCK_WAIT:-300}
exec 9> "$prefix.lock"
if ! flock -w "$lock_wait" 9; then
  echo "the Wine prefix $prefix was still in use by another run after $lock_wait s ($prefix.lock)"
  exit 1
fi
# On a cold machine wineboot takes a while.
if [ ! -f "$prefix/system.reg" ]; then
  echo "creating the Wine prefix $prefix"
  if ! timeout 600 "$wine" wineboot --init > "$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log"
    rm -rf "$prefix"
    exit 1
  fi
  # Until wineboot's own processes are done with the prefix.
  timeout 120 "$wineserver" -w || true
fi

# Each run is bounded: a hung test process would hold the prefix lock, and
# so every other run on the machine, for ever. On expiry the prefix's
# wineserver is killed, which ends its processes and lets the lock go.
run_limit=${LYR_WINE_RUN_LIMIT:-120}
run_bounded() {
  local status=0
  timeout "$run_limit" "$wine" "$tests" "$@" || status=$?
  if [ "$status" = 124 ]; then
    echo "the Wine test run ($*) did not end within $run_limit s; killing the wineserver of $prefix"
    "$wineserver" -k || true
    status=1
  fi
  return "$status"
}
# The class-registration test needs a process in which no context has
# registered the hidden window's class yet.
run_bounded --gtest_filter='GLContextWGLClassRegistration.*'
run_bounded --gtest_filter='-GLContextWGLClassRegistration.*'
# Wine's desktop process stays on the display a little after the last test
# process; let it go before the display does.
timeout 30 "$wineserver" -w || true
