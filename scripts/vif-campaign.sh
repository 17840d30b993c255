#!/usr/bin/env bash
# VIF unpack against a reference of its rules over random cases: COUNT single
# commands and COUNT carried command streams for each seed from FIRST_SEED to
# LAST_SEED, one process under nice (a seed of 20000 cases takes seconds).
# Each failure names its case; shrink it and keep it as a test in
# tests/graphics.
#   scripts/vif-campaign.sh [COUNT=20000] [FIRST_SEED=1] [LAST_SEED=FIRST_SEED]
# BUILD_DIR (default build) holds the built vif_unpack_campaign. CI runs seed
# 1 with 300 cases.
set -euo pipefail
count=${1:-20000}
first=${2:-1}
last=${3:-$first}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
[[ $count =~ ^[0-9]+$ && $first =~ ^[0-9]+$ && $last =~ ^[0-9]+$ ]] || { echo "COUNT and the seeds are numbers" >&2; exit 2; }
exe=$build/tests/graphics/vif_unpack_campaign
[[ -x $exe ]] || { echo "build vif_unpack_campaign first: cmake --build $build --target vif_unpack_campaign" >&2; exit 2; }
status=0
for ((seed = first; seed <= last; ++seed)); do
    nice -n 10 "$exe" all "$seed" "$count" || status=1
done
exit $status
