#!/usr/bin/env bash
# The recompiler's differential test over many random C programs: writes COUNT
# programs from consecutive seeds, builds each for the guest and the host in a
# build tree of its own, and runs them all recompiled (straight and yielding at
# every chance) against their host builds.
#   scripts/random-differential.sh [COUNT=200] [FIRST_SEED=1000]
# RANDOM_DIFF_DIR (default build-random) holds the programs and the build;
# JOBS (default 4) bounds the build's parallelism; MORE_KINDS=1 has the
# generator write its further kinds (random_program.py --more-kinds), and
# EDGE_KINDS=1 its edge kinds on top of them (--edge-kinds), MMI_KINDS=1 the
# multimedia instructions on top of those (--mmi-kinds), LANE_KINDS=1 the
# other lane operations on top of those (--lane-kinds), MULDIV_KINDS=1 the
# multiply and divide unit on top of those (--muldiv-kinds); BRANCH_KINDS=1
# adds forward branches, likely and linking ones and short loops in guest
# assembly to whichever of these the programs have (--branch-kinds), and
# FPU_KINDS=1 straight runs of the floating-point unit (--fpu-kinds).
set -euo pipefail
count=${1:-200}
first=${2:-1000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${RANDOM_DIFF_DIR:-$root/build-random}
mkdir -p "$work/programs"
rm -f "$work/programs"/*.c
for ((i = 0; i < count; ++i)); do
    seed=$((first + i))
    python3 "$root/scripts/random_program.py" "$seed" "$work/programs/random_$(printf %06d "$seed").c" \
        $([ "${MORE_KINDS:-0}" = 1 ] && echo --more-kinds) $([ "${EDGE_KINDS:-0}" = 1 ] && echo --edge-kinds) \
        $([ "${MMI_KINDS:-0}" = 1 ] && echo --mmi-kinds) $([ "${LANE_KINDS:-0}" = 1 ] && echo --lane-kinds) \
        $([ "${MULDIV_KINDS:-0}" = 1 ] && echo --muldiv-kinds) $([ "${BRANCH_KINDS:-0}" = 1 ] && echo --branch-kinds) \
        $([ "${FPU_KINDS:-0}" = 1 ] && echo --fpu-kinds)
done
source "$root/scripts/build-env.sh"
cmake -S "$root" -B "$work/build" -G Ninja -DLYRPORT_BUILD_TESTS=ON -DLYRPORT_RANDOM_PROGRAMS_DIR="$work/programs" >/dev/null
# The programs come in executables of a few dozen each.
tests=$(ninja -C "$work/build" -t targets all | sed -n 's/^\(differential_tests[_0-9]*\): phony$/\1/p')
cmake --build "$work/build" -j"${JOBS:-4}" --target $tests
status=0
for test in $tests; do
    "$work/build/tests/differential/$test" || status=1
done
exit $status
