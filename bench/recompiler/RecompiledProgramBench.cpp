// The speed of recompiled guest code against the host build of the same C
// source; prints the ratio of the two for each program.
#include "HostPrograms.h"
#include "RecompiledProgram.h"
#include "recomp_bench_compute_module_module.h"
#include "recomp_bench_memory_module_module.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

recomp_test::RecompiledProgram& computeProgram()
{
    static auto program = std::make_unique<recomp_test::RecompiledProgram>(
        RECOMP_COMPUTE_ELF, guest_module_recomp_bench_compute_module::moduleDescriptor);
    return *program;
}

void BM_Compute_Recompiled(benchmark::State& state)
{
    recomp_test::RecompiledProgram& program = computeProgram();
    int32_t seed = 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(program.call("compute_all", {seed++ & 15}));
}
BENCHMARK(BM_Compute_Recompiled)->Unit(benchmark::kMicrosecond);

void BM_Compute_Host(benchmark::State& state)
{
    int seed = 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(host_compute::compute_all(seed++ & 15));
}
BENCHMARK(BM_Compute_Host)->Unit(benchmark::kMicrosecond);

recomp_test::RecompiledProgram& memoryProgram()
{
    static auto program = std::make_unique<recomp_test::RecompiledProgram>(
        RECOMP_MEMORY_ELF, guest_module_recomp_bench_memory_module::moduleDescriptor);
    return *program;
}

// Every access width, packed structures and calls through function pointers.
void BM_Memory_Recompiled(benchmark::State& state)
{
    recomp_test::RecompiledProgram& program = memoryProgram();
    int32_t seed = 3;
    for (auto _ : state) {
        const int32_t s = seed++ & 15;
        benchmark::DoNotOptimize(program.call("widths_fold", {s}) + program.call("packed_work", {s}) +
                                 program.call("callbacks", {s}));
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

// Pairs "BM_<program>_Recompiled" with "BM_<program>_Host" and prints the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : times_) {
            const std::string suffix = "_Recompiled";
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix))
                continue;
            const std::string base = name.substr(0, name.size() - suffix.size());
            const auto host = times_.find(base + "_Host");
            if (host != times_.end() && host->second > 0)
                std::printf("%s: recompiled / host = %.2f\n", base.c_str() + 3, time / host->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
