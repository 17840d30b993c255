#!/usr/bin/env bash
# Builds everything with sanitizers in its own folder and runs every test there.
#
#   bash scripts/sanitize.sh                    address and undefined behaviour (build-asan)
#   bash scripts/sanitize.sh thread             data races (build-tsan)
#   JOBS=6 bash scripts/sanitize.sh ...          at most 6 compile and test jobs
#
# Tests that cannot run under a sanitizer skip themselves (tests/SanitizerSkip.h).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build-env.sh
SANITIZE=${1:-address,undefined}
case "$SANITIZE" in
  thread) dir=${SANITIZE_BUILD_DIR:-build-tsan} ;;
  address,undefined | address | undefined) dir=${SANITIZE_BUILD_DIR:-build-asan} ;;
  *) echo "usage: scripts/sanitize.sh [address,undefined|address|undefined|thread]" >&2; exit 2 ;;
esac
# A finding ends the test that made it, with the report on its output.
# A failed huge allocation answers null, as the tests of allocation failures expect.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Mesa's llvmpipe races among its own threads; those reports alone are suppressed.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:allocator_may_return_null=1:suppressions=$PWD/scripts/tsan-suppressions.txt}
# The build runs sanitized programs too (the heavy scene's dumps), under the
# same options.
cmake -S . -B "$dir" -G Ninja -DLYRPORT_BUILD_TESTS=ON -DLYRPORT_SANITIZE="$SANITIZE" >/dev/null
cmake --build "$dir" -j "${JOBS:-$(nproc)}"
ctest --test-dir "$dir" --output-on-failure -j "${JOBS:-$(nproc)}"
