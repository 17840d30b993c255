# Sourced, after StartXvfb.sh, by the tests that run lyrport under each of its
# hosts. The caller defines `run <name> <VAR=value>...`, which runs lyrport
# with those variables and leaves its standard error in $work/<name>.err.
# run_each_host [sdl_run] runs it with the SDL host (VU1 on the game thread,
# then on its own thread; through `sdl_run` instead when given) and with the
# built-in window, and checks that each run took the host it asked for.
run_each_host() {
  local sdl_run="${1:-run}"
  "$sdl_run" game_thread LY1_VU1_THREAD=0
  grep -q "\[gs\] renderer: OpenGL on " "$work/game_thread.err" || { cat "$work/game_thread.err"; exit 1; }
  grep -q "\[host\] VU1: on the EE's thread" "$work/game_thread.err" || { cat "$work/game_thread.err"; exit 1; }
  "$sdl_run" worker LY1_VU1_THREAD=1
  grep -q "\[host\] VU1: on its own thread" "$work/worker.err" || { cat "$work/worker.err"; exit 1; }
  run raylib LY1_RAYLIB=1
  if grep -q "\[gs\] renderer" "$work/raylib.err"; then echo "raylib: the SDL host ran"; exit 1; fi
}
