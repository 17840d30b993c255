# Sourced by the tests that need a real X display: starts a private Xvfb on a
# free display (-displayfd), exports DISPLAY, and removes $work and stops the
# server on exit. The caller sets `work` to a fresh folder first, and may set
# `xvfb_screen` (default 1280x1024x24).
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 1 100); do
  display="$(head -n1 "$work/displayfd" 2>/dev/null || true)"
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"
unset SDL_VIDEODRIVER WAYLAND_DISPLAY
