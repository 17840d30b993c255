#!/usr/bin/env bash
# Runs the GL window tests in a private Xvfb.
set -euo pipefail
tests="$1"
work="$(mktemp -d)"
source "$(dirname "$0")/../../host/StartXvfb.sh"
SDL_VIDEODRIVER=x11 "$tests"
