#!/usr/bin/env bash
# GLContextWGLUnderWine.sh over a stand-in wine whose test process hangs:
# the run must end by its own bound, say so, and kill the prefix's
# wineserver so the prefix lock is let go.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
mkdir -p "$fake/bin" "$fake/prefix"
touch "$fake/prefix/system.reg"
printf '#!/bin/sh\nexec sleep 600\n' > "$fake/bin/wine"
printf '#!/bin/sh\n[ "$1" = -k ] && touch "%s/killed"\nexit 0\n' "$fake" > "$fake/bin/wineserver"
chmod +x "$fake/bin/wine" "$fake/bin/wineserver"

status=0
out="$(LYR_WINE_PREFIX="$fake/prefix" LYR_WINE_RUN_LIMIT=1 timeout 60 \
  bash "$here/GLContextWGLUnderWine.sh" "$fake/bin/wine" tests.exe 2>&1)" || status=$?
fail() { echo "$1"; echo "$out"; exit 1; }
[ "$status" = 124 ] && fail "the hung run was not bounded"
[ "$status" = 0 ] && fail "a hung run was reported as a pass"
grep -q "did not end within 1 s" <<< "$out" || fail "the expiry was not said"
[ -f "$fake/killed" ] || fail "the prefix's wineserver was not killed"
flock -n "$fake/prefix.lock" true || fail "the prefix lock is still held"
echo "bounded: $status"
