#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. With no disc image
# it runs the bundled demo guest program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
cmake --build "$BUILD_DIR" --target lyrport
exec "$BUILD_DIR/runtime/lyrport" "$@"
