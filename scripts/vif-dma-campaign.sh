#!/usr/bin/env bash
# VIF unpack, the DMA source chain and the MFIFO against references of their
# rules over random cases: for each seed from FIRST_SEED to LAST_SEED, COUNT
# single unpacks, COUNT carried VIF1 command streams, COUNT DIRECT/DIRECTHL
# streams with PATH3 packets between their pieces, COUNT VIF0 command
# streams, COUNT GIF source chains
# and COUNT MFIFO fill-and-drain runs,
# one process at a time under nice (a seed of 20000 cases takes seconds).
# Each failure names its case; shrink it and keep it as a test in
# tests/graphics.
#   scripts/vif-dma-campaign.sh [COUNT=20000] [FIRST_SEED=1] [LAST_SEED=FIRST_SEED]
# BUILD_DIR (default build) holds the built vif_unpack_campaign and
# dma_chain_campaign. CI runs seed 1 with 300 cases.
set -euo pipefail
count=${1:-20000}
first=${2:-1}
last=${3:-$first}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
[[ $count =~ ^[0-9]+$ && $first =~ ^[0-9]+$ && $last =~ ^[0-9]+$ ]] || { echo "COUNT and the seeds are numbers" >&2; exit 2; }
unpack=$build/tests/graphics/vif_unpack_campaign
chain=$build/tests/graphics/dma_chain_campaign
for exe in "$unpack" "$chain"; do
    [[ -x $exe ]] || { echo "build $(basename "$exe") first: cmake --build $build --target $(basename "$exe")" >&2; exit 2; }
done
status=0
for ((seed = first; seed <= last; ++seed)); do
    nice -n 10 "$unpack" all "$seed" "$count" || status=1
    # The guest faults the random chains provoke are expected; anything else
    # on stderr (a crash, a sanitizer report) shows.
    nice -n 10 "$chain" "$seed" "$count" 2> >(grep -v '^\[dma\] ' >&2) || status=1
done
exit $status
