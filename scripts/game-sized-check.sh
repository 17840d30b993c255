#!/usr/bin/env bash
# The game-sized check: builds the program of scripts/game_program.py (some
# 10,000 functions and 600,000 instructions) in a build tree of its own,
# recompiles it through the game build's path and compiles the module, then
# prints what that cost and runs the program against its host build,
# straight and yielding at every chance.
#   scripts/game-sized-check.sh
# GAME_SIZED_DIR (default build-game-sized) holds the build; JOBS (default 6)
# the compile jobs of the measured step; SHARDS (default 64) the module's
# translation units; UNITS (default 820) the program's size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${GAME_SIZED_DIR:-$root/build-game-sized}
jobs=${JOBS:-6}
source "$root/scripts/build-env.sh"
mkdir -p "$work"

# The compiler cache runs each compile of the measured step through this
# prefix, which notes the job's peak memory and time; the step compiles anew
# (CCACHE_RECACHE) rather than taking results from the cache.
measure=$work/measure-job
jobs_log=$work/compile-jobs.log
cat >"$measure" <<EOF
#!/usr/bin/env bash
out=unknown
args=("\$@")
for ((i = 0; i < \${#args[@]}; ++i)); do
    [[ \${args[i]} == -o ]] && out=\${args[i + 1]}
done
exec /usr/bin/time -a -o "$jobs_log" -f "%M %e \$out" "\$@"
EOF
chmod +x "$measure"

cmake -S "$root" -B "$work" -G Ninja -DLYRPORT_BUILD_TESTS=ON -DLYRPORT_GAME_SIZED_CHECK=ON \
    -DLYRPORT_GAME_SHARDS="${SHARDS:-64}" -DLYRPORT_GAME_SIZED_UNITS="${UNITS:-820}" >/dev/null

module=tests/game_sized/game_sized_module_generated
# Everything but the module itself: the recompiler, the runtime, the guest
# program and its host build.
cmake --build "$work" -j"$jobs" --target lyr-recompile lyr_runtime guest_game_sized game_sized_host

elf=$work/tests/game_sized/game_sized.elf
functions=$(mipsel-linux-gnu-nm "$elf" | grep -ci ' t ')
instructions=$(mipsel-linux-gnu-objdump -d "$elf" | grep -cP '^\s+[0-9a-f]+:\t')

recompile_log=$work/recompile.log
/usr/bin/time -o "$recompile_log" -f "%e %M" ninja -C "$work" "$module/game_sized_module_table.cpp" >/dev/null
read -r recompile_seconds recompile_kib <"$recompile_log"

: >"$jobs_log"
start=$(date +%s.%N)
CCACHE_RECACHE=1 CCACHE_PREFIX="$measure" cmake --build "$work" -j"$jobs" --target game_sized_tests >/dev/null
end=$(date +%s.%N)

shard=$(ls "$work/$module"/game_sized_module_part*.cpp | head -1)
preprocessed=$(c++ -std=c++20 -msse4.1 -E -I"$work/$module" -I"$root/generated" "$shard" | wc -l)
support=$(echo '#include "GeneratedCode.h"' | c++ -std=c++20 -msse4.1 -E -x c++ -I"$root/generated" - | wc -l)
generated_lines=$(cat "$work/$module"/*.cpp "$work/$module"/*.h | wc -l)

echo "game-sized program: $functions functions, $instructions instructions"
echo "recompile: $recompile_seconds s, peak $((recompile_kib / 1024)) MiB"
echo "generated module: $(ls "$work/$module"/*part*.cpp | wc -l) shards, $generated_lines lines"
awk -v jobs="$jobs" -v start="$start" -v end="$end" \
    'BEGIN { printf "compile and link of the module with %d jobs: %.1f s\n", jobs, end - start }'
grep 'game_sized_module' "$jobs_log" | sort -n | awk '
    { kib[NR] = $1; total += $2; if ($2 > longest) longest = $2 }
    END {
        printf "compile jobs of the module: %d, peak memory median %d MiB, largest %d MiB; %.0f s in all, longest job %.1f s\n",
               NR, kib[int((NR + 1) / 2)] / 1024, kib[NR] / 1024, total, longest }'
echo "a shard preprocessed: $preprocessed lines (the support header alone: $support)"

"$work/tests/game_sized/game_sized_tests"
