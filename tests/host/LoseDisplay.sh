# Sourced by the lost-display tests, after StartXvfb.sh and with the program
# started in the background as $pid, writing to $work/out.
#   lose_display_when <line> [delay]: once <line> is in the output (and the
#   delay has passed), the X server is stopped; the run must then end by
#   itself with exit code 1, say that the connection was lost, and not end
#   through the terminate handler.
lose_display_when() {
  local mark="$1"
  for _ in $(seq 1 300); do grep -q "$mark" "$work/out" && break; sleep 0.1; done
  grep -q "$mark" "$work/out" || { echo "no \"$mark\" in the output"; cat "$work/out"; kill "$pid"; exit 1; }
  sleep "${2:-0}"
  kill "$xvfb_pid"
  xvfb_pid=""
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "the run did not end"; kill -9 "$pid"; cat "$work/out"; exit 1
  fi
  local code=0
  wait "$pid" || code=$?
  [ "$code" -eq 1 ] || { echo "exit code $code"; cat "$work/out"; exit 1; }
  grep -q "the connection to the X display was lost" "$work/out" || { cat "$work/out"; exit 1; }
  if grep -q "\[terminate\]" "$work/out"; then cat "$work/out"; exit 1; fi
}
