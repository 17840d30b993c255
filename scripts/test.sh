#!/usr/bin/env bash
# Installs what is missing, builds everything, runs every test, every
# benchmark once and then the short fuzz pass.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
# Warnings are errors here, not in a player's build (LYRPORT_WERROR).
cmake -S . -B "$BUILD_DIR" -G Ninja -DLYRPORT_BUILD_TESTS=ON -DLYRPORT_WERROR=ON >/dev/null
cmake --build "$BUILD_DIR"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
# Every benchmark case once, for crashes and reported errors only.
bash scripts/bench-once.sh "$BUILD_DIR"
# The short fuzz pass: every fuzz target from its seeds, bounded by count and time.
bash scripts/fuzz.sh
