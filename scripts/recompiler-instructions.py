#!/usr/bin/env python3
"""Host instructions per call of each benchmark kernel, recompiled and as the
host build, by callgrind: the same on every run, where the time ratios of
bench/recompiler move by a third with the machine and with where the host
compiler lays the loops out.

    scripts/recompiler-instructions.py [BUILD_DIR=build]

Prints per kernel the thousands of host instructions per call of the
generated function (its table function, inclusive) and of the host build,
their ratio, the median of the ratios, and the same for the hand-written
least translation of Recursion (bench/recompiler/RecursionFloor.cpp).
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

# kernel: (guest ELF, guest symbols, host functions)
KERNELS = {
    "Sort": ("recomp_bench_kernels.elf", ["sort_kernel"], ["host_kernels::sort_kernel"]),
    "Branches": ("recomp_bench_kernels.elf", ["branch_kernel"], ["host_kernels::branch_kernel"]),
    "Recursion": ("recomp_bench_kernels.elf", ["recursion_kernel"], ["host_kernels::recursion_kernel"]),
    "Wide64": ("recomp_bench_kernels.elf", ["wide_kernel"], ["host_kernels::wide_kernel"]),
    "FloatMatrix": ("recomp_bench_kernels.elf", ["float_kernel"], ["host_kernels::float_kernel"]),
    "Compute": ("recomp_bench_compute.elf", ["compute_all"], ["host_compute::compute_all"]),
    "Memory": ("recomp_bench_memory.elf", ["widths_fold", "packed_work", "callbacks"],
               ["host_memory::widths_fold", "host_memory::packed_work", "host_memory::callbacks"]),
}
FLOOR = "recursion_floor::run"


def guest_address(elf, symbol):
    out = subprocess.run(["mipsel-linux-gnu-nm", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == symbol:
            return int(parts[0], 16)
    sys.exit(f"{elf}: no symbol {symbol}")


def calls_into(profile, wanted):
    """Calls and inclusive instructions of the calls into each wanted name."""
    names, totals = {}, {w: [0, 0] for w in wanted}
    callee = None
    lines = open(profile).read().splitlines()
    for i, line in enumerate(lines):
        match = re.match(r"(c?fn)=\((\d+)\)(?: (.*))?", line)
        if match:
            if match.group(3):
                names[match.group(2)] = match.group(3)
            if match.group(1) == "cfn":
                callee = names.get(match.group(2), "")
            continue
        if line.startswith("calls=") and callee is not None:
            for w in wanted:
                # The name up to its argument list: overloads and clones apart.
                if callee.split("(")[0] == w:
                    totals[w][0] += int(line.split("=")[1].split()[0])
                    totals[w][1] += int(lines[i + 1].split()[1])
    return totals


def per_call(totals, names):
    # A kernel of several functions calls each once a run.
    calls = sum(totals[n][0] for n in names) / len(names)
    if calls == 0:
        sys.exit(f"no calls into {names}: is the benchmark built?")
    return sum(totals[n][1] for n in names) / calls


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    bench_dir = os.path.join(build, "bench", "recompiler")
    bench = os.path.join(bench_dir, "recompiler_bench")
    guest_names, host_names = {}, {}
    for kernel, (elf, symbols, hosts) in KERNELS.items():
        path = os.path.join(bench_dir, elf)
        module = "guest_module_recomp_bench_" + elf.split("_")[-1].split(".")[0] + "_module"
        guest_names[kernel] = [f"{module}::guestFunction_{guest_address(path, s):X}" for s in symbols]
        host_names[kernel] = hosts
    wanted = [n for names in guest_names.values() for n in names] + \
             [n for names in host_names.values() for n in names] + [FLOOR]
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, bench,
                        "--benchmark_min_time=0.01", "--benchmark_repetitions=1"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        totals = calls_into(profile, wanted)
    ratios = []
    print(f"{'kernel':<12} {'recompiled':>11} {'host':>9} {'ratio':>6}   (thousands of host instructions per call)")
    for kernel in KERNELS:
        recompiled = per_call(totals, guest_names[kernel])
        host = per_call(totals, host_names[kernel])
        ratios.append(recompiled / host)
        print(f"{kernel:<12} {recompiled / 1000:>11.1f} {host / 1000:>9.1f} {recompiled / host:>6.2f}")
    print(f"median ratio over {len(ratios)} kernels: {statistics.median(ratios):.2f}")
    floor = per_call(totals, [FLOOR])
    host = per_call(totals, host_names["Recursion"])
    print(f"Recursion: least translation {floor / 1000:.1f}, / host = {floor / host:.2f}")


if __name__ == "__main__":
    main()
