// The speed of recompiled guest code against the host build of the same C
// source: each kernel is timed both ways in one run with the benchmarks
// interleaved at random and repeated, and the ratio of the median times is
// printed per kernel, with the median of those ratios.
#include "GuestMemoryMap.h"
#include "HostReference.h"
#include "RecompiledProgram.h"
#include "RecursionFloor.h"
#include "recomp_bench_compute_module_module.h"
#include "recomp_bench_kernels_module_module.h"
#include "recomp_bench_memory_module_module.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A program loaded on its first benchmark and kept for the rest of the run.
template <const GuestModuleDescriptor& Module>
recomp_test::RecompiledProgram& loadedProgram(const char* elf)
{
    static auto program = std::make_unique<recomp_test::RecompiledProgram>(elf, Module);
    return *program;
}

recomp_test::RecompiledProgram& computeProgram()
{
    return loadedProgram<guest_module_recomp_bench_compute_module::moduleDescriptor>(RECOMP_COMPUTE_ELF);
}

recomp_test::RecompiledProgram& memoryProgram()
{
    return loadedProgram<guest_module_recomp_bench_memory_module::moduleDescriptor>(RECOMP_MEMORY_ELF);
}

recomp_test::RecompiledProgram& kernelsProgram()
{
    return loadedProgram<guest_module_recomp_bench_kernels_module::moduleDescriptor>(RECOMP_KERNELS_ELF);
}

// A recompiled function of one seed timed, the seed stepping through 0 to 15
// from `seed` (timeHost times the host build the same way).
void timeRecompiled(benchmark::State& state, recomp_test::RecompiledProgram& program, const char* function,
                    int32_t seed)
{
    const uint32_t address = program.symbol(function);
    for (auto _ : state)
        benchmark::DoNotOptimize(program.call(address, {seed++ & 15}));
}

template <auto Function>
void timeHost(benchmark::State& state, int seed)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Function(seed++ & 15));
}

void BM_Compute_Recompiled(benchmark::State& state)
{
    timeRecompiled(state, computeProgram(), "compute_all", 7);
}
BENCHMARK(BM_Compute_Recompiled)->Unit(benchmark::kMicrosecond);

void BM_Compute_Host(benchmark::State& state)
{
    timeHost<host_compute::compute_all>(state, 7);
}
BENCHMARK(BM_Compute_Host)->Unit(benchmark::kMicrosecond);

// Every access width, packed structures and calls through function pointers.
void BM_Memory_Recompiled(benchmark::State& state)
{
    recomp_test::RecompiledProgram& program = memoryProgram();
    // Looked up once: the benchmark times the guest code, not the names.
    const uint32_t widths = program.symbol("widths_fold"), packed = program.symbol("packed_work"),
                   callbacks = program.symbol("callbacks");
    int32_t seed = 3;
    for (auto _ : state) {
        const int32_t s = seed++ & 15;
        benchmark::DoNotOptimize(program.call(widths, {s}) + program.call(packed, {s}) + program.call(callbacks, {s}));
    }
}
BENCHMARK(BM_Memory_Recompiled)->Unit(benchmark::kMicrosecond);

void BM_Memory_Host(benchmark::State& state)
{
    int seed = 3;
    for (auto _ : state) {
        const int s = seed++ & 15;
        benchmark::DoNotOptimize(host_memory::widths_fold(s) + host_memory::packed_work(s) + host_memory::callbacks(s));
    }
}
BENCHMARK(BM_Memory_Host)->Unit(benchmark::kMicrosecond);

// One compute kernel timed recompiled and as the host build.
#define KERNEL_BENCH(Name, function)                                                                                   \
    void BM_##Name##_Recompiled(benchmark::State& state)                                                               \
    {                                                                                                                  \
        timeRecompiled(state, kernelsProgram(), #function, 5);                                                         \
    }                                                                                                                  \
    BENCHMARK(BM_##Name##_Recompiled)->Unit(benchmark::kMicrosecond);                                                  \
    void BM_##Name##_Host(benchmark::State& state)                                                                     \
    {                                                                                                                  \
        timeHost<host_kernels::function>(state, 5);                                                                    \
    }                                                                                                                  \
    BENCHMARK(BM_##Name##_Host)->Unit(benchmark::kMicrosecond)

KERNEL_BENCH(Sort, sort_kernel);
KERNEL_BENCH(Branches, branch_kernel);
KERNEL_BENCH(Recursion, recursion_kernel);
KERNEL_BENCH(Wide64, wide_kernel);
KERNEL_BENCH(FloatMatrix, float_kernel);

// The least translation of Recursion (RecursionFloor.cpp), a floor under the
// recompiled kernel's time.
void BM_Recursion_Floor(benchmark::State& state)
{
    static std::vector<uint8_t> ram(guest_memory::kRamSize);
    int64_t budget = 0x10000;
    // It must compute what the kernel does to stand for it.
    if (recursion_floor::run(ram.data(), budget, 18) != host_kernels::recursion_kernel(0)) {
        state.SkipWithError("the least translation of fib is wrong");
        return;
    }
    int32_t seed = 5;
    for (auto _ : state)
        benchmark::DoNotOptimize(recursion_floor::run(ram.data(), budget, 18 + (seed++ & 1)));
}
BENCHMARK(BM_Recursion_Floor)->Unit(benchmark::kMicrosecond);

// Pairs "BM_<program>_Recompiled" with "BM_<program>_Host" and prints the
// ratio of their median CPU times (the only time when a run has one
// repetition): CPU time leaves out what other processes of a busy machine take.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                samples_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::vector<double> ratios;
        for (const auto& [name, times] : samples_) {
            const std::string suffix = "_Recompiled";
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
                continue;
            const std::string base = name.substr(0, name.size() - suffix.size());
            const auto host = samples_.find(base + "_Host");
            if (host == samples_.end())
                continue;
            const double hostTime = median(host->second);
            if (hostTime <= 0)
                continue;
            const double ratio = median(times) / hostTime;
            ratios.push_back(ratio);
            std::printf("%s: recompiled / host = %.2f\n", base.c_str() + 3, ratio);
        }
        if (!ratios.empty())
            std::printf("median ratio over %zu kernels: %.2f\n", ratios.size(), median(ratios));
        const auto floor = samples_.find("BM_Recursion_Floor");
        const auto host = samples_.find("BM_Recursion_Host");
        if (floor != samples_.end() && host != samples_.end() && median(host->second) > 0)
            std::printf("Recursion: least translation / host = %.2f\n", median(floor->second) / median(host->second));
    }

private:
    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> samples_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Interleaved and repeated unless the command line says otherwise, so
    // that both builds of a kernel see the same machine state.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=5";
    args.insert(args.begin() + 1, {interleave.data(), repetitions.data()});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
