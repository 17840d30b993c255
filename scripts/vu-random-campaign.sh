#!/usr/bin/env bash
# The VU recompiler against the VU interpreter over random microprograms:
# COUNT programs from FIRST_SEED on, split over JOBS processes (at most 4,
# under nice), with the share of differing programs per instruction family
# and the first failures of each process shrunk and listed.
#   scripts/vu-random-campaign.sh [COUNT=100000] [FIRST_SEED=1] [normal|edge] [EXCLUDE=family,...]
# CI's fixed share uses seeds from 1000000000 on; leave those to it.
# BUILD_DIR (default build) holds the built vu_random_campaign; SHRINK
# (default 2) failures per process are shrunk; JOBS defaults to 4; with
# VU_LIST_WHOLE set, every differing program is listed before shrinking;
# with VU_SEAMS set, the programs also place producers (flags, Q, P, a
# loaded VI) and their readers across branch targets, delay slots and loop
# tops (other programs than those seeds build without it); with
# VU_SLOT_BRANCHES set, forward branches get another branch in their delay
# slot too; with VU_WIDE_BRANCHES set, taken backward branches, JR/JALR in
# forward branches' delay slots and E bits in their slots too; with
# VU_CONTINUES set, each program is continued once (MSCNT) where its end or
# T stop left it and compared again (the flag family left out); with
# VU_WRAPS set, each program is placed across the end of micro memory and
# runs on from pair 0; with VU_ENTRIES set, each program starts at a
# subroutine's first pair or a pair of its main program, after a start of
# the same words at their first pair; with VU_SLOT_IBITS set, a quarter of
# the delay slots hold an I bit; with VU_SLOT_LINKS set, BAL, JR and JALR
# get another branch in their delay slot and forward branches a BAL there,
# a sixth of them with the E bit on the first branch's target; with
# VU_SLOT_ENDS set and VU_SLOT_BRANCHES or VU_SLOT_LINKS (or
# VU_WIDE_BRANCHES, for its jumps in slots), a sixth of those two branches
# in a row have the E bit on the second, a twelfth on the first (alone it
# changes nothing).
# On edge data every difference is put in its known class (the first setting
# or input change after which both engines agree), with the share per class
# of the differing programs; "unclassified" ones fit none.
set -euo pipefail
count=${1:-100000}
first=${2:-1}
kind=${3:-normal}
exclude=${4:-}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
exe=$build/tests/VU/vu_random_campaign
source "$root/scripts/campaign-jobs.sh"
campaign_jobs "$count" "$first" "$exe" vu_random_campaign
pids=()
for ((j = 0; j < jobs; ++j)); do
    start=$(( first + j * per ))
    n=$(( count - j * per ))
    (( n > per )) && n=$per
    (( n <= 0 )) && break
    # Edge programs can make the engines log a line per packet; only the
    # last of it is kept, for a job that fails.
    ( nice -n 10 "$exe" "$start" "$n" "$kind" "${SHRINK:-2}" "$exclude" 2>&1 >"$out/$j.txt" |
          tail -c 65536 >"$out/$j.err" ) &
    pids+=($!)
done
status=0
for ((j = 0; j < ${#pids[@]}; ++j)); do
    wait "${pids[j]}" && continue
    status=1
    echo "job $j failed; the end of its error stream:" >&2
    tail -n 20 "$out/$j.err" >&2
done
# The shrunk failures first, then the totals and the shares per family.
cat "$out"/*.txt | grep -v -e '^programs ' -e '^family ' -e '^class ' || true
cat "$out"/*.txt | awk '
    /^programs / { p += $2; d += $4; jh += $6; oh += $8; bh += $10; co += $12; wo += $14 }
    /^class / { cn[$2] += $3; if (!($2 in cseen)) { cseen[$2] = 1; corder[nc++] = $2 } }
    /^family / { fp[$2] += $4; fd[$2] += $6; fs[$2] += $8; if (!($2 in seen)) { seen[$2] = 1; order[n++] = $2 } }
    END {
        printf "programs %d, differing %d (%.3f%%), recompiler-only hangs %d, interpreter-only hangs %d, both hang %d\n",
            p, d, p ? 100 * d / p : 0, jh, oh, bh
        printf "changed under the cache and agreeing on a fresh recompiler (program-cache faults): %d\n", co
        printf "started elsewhere after a start at the first pair, unchanged, and agreeing on a fresh recompiler (program-cache faults): %d\n", wo
        printf "%-14s %10s %10s %8s %7s\n", "family", "programs", "differing", "share", "shrunk"
        for (i = 0; i < n; ++i) {
            f = order[i]
            printf "%-14s %10d %10d %7.3f%% %7d\n", f, fp[f], fd[f], fp[f] ? 100 * fd[f] / fp[f] : 0, fs[f]
        }
        if (nc) printf "%-20s %10s %8s\n", "edge class", "programs", "share"
        for (i = 0; i < nc; ++i)
            printf "%-20s %10d %7.3f%%\n", corder[i], cn[corder[i]], d ? 100 * cn[corder[i]] / d : 0
    }'
exit $status
