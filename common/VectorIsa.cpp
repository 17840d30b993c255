/*
 * Reads the processor's features through cpuinfo, lets environment variables override the choices
 * drawn from them, and stores the result in a global during static initialization.
 * DetectCpuFeatures gathers the facts, SelectVectorIsa decides from its two arguments alone, and
 * VectorIsaSelect joins them with getenv. A later change to the environment has no effect unless
 * VectorIsaSelect runs again.
 */
#include "VectorIsa.h"

#include <cpuinfo.h>

#include <cstdio>
#include <cstdlib>
#include <strings.h>

VectorIsaInfo g_vectorIsa;

CpuFeatures DetectCpuFeatures()
{
    CpuFeatures features;
    // If cpuinfo fails, the defaults stand: no features and zero counts, which select SSE4.1.
    if (!cpuinfo_initialize())
        return features;
    features.avx = cpuinfo_has_x86_avx();
    features.avx2 = cpuinfo_has_x86_avx2();
    features.avx512f = cpuinfo_has_x86_avx512f();
    features.fma3 = cpuinfo_has_x86_fma3();
    features.bmi1 = cpuinfo_has_x86_bmi();
    features.bmi2 = cpuinfo_has_x86_bmi2();
    features.coreCount = cpuinfo_get_cores_count();
    // The count guards the lookup of core 0; left at zero, it also tells SelectVectorIsa that the
    // vendor is unknown.
    if (features.coreCount > 0)
        features.core0Intel = cpuinfo_get_core(0)->vendor == cpuinfo_vendor_intel;
    features.uarchCount = cpuinfo_get_uarchs_count();
    if (features.uarchCount > 0)
        features.firstUarchHaswell = cpuinfo_get_uarch(0)->uarch == cpuinfo_uarch_haswell;
    return features;
}

namespace {

bool IsYes(const char* value)
{
    return value[0] == '1' || value[0] == 'Y' || value[0] == 'y';
}

// Each level requires the ones below it: AVX-512F without AVX2 still gives only AVX.
uint32_t DetectedLevel(const CpuFeatures& features)
{
    if (!features.avx)
        return VectorIsaSse41;
    if (!features.avx2)
        return VectorIsaAvx;
    return features.avx512f ? VectorIsaAvx512f : VectorIsaAvx2;
}

} // namespace

VectorIsaInfo SelectVectorIsa(const CpuFeatures& features, EnvironmentLookup lookup)
{
    VectorIsaInfo info;

    struct Named {
        const char* name;
        uint32_t level;
        const char* message;
    };
    static constexpr Named kLevels[] = {
        {"avx512f", VectorIsaAvx512f, "Vector ISA Override: AVX512F\n"},
        {"avx2", VectorIsaAvx2, "Vector ISA Override: AVX2\n"},
        {"avx", VectorIsaAvx, "Vector ISA Override: AVX\n"},
        {"sse4", VectorIsaSse41, "Vector ISA Override: SSE4\n"},
    };
    info.level = DetectedLevel(features);
    if (const char* isa = lookup("OVERRIDE_VECTOR_ISA")) {
        // The whole name must match, ignoring case. An unknown name keeps the detected level and
        // prints nothing.
        for (const Named& named : kLevels) {
            if (strcasecmp(isa, named.name) == 0) {
                info.level = named.level;
                std::fputs(named.message, stderr);
                break;
            }
        }
    }

    info.hasFma = features.fma3;
    if (const char* fma = lookup("OVERRIDE_FMA")) {
        info.hasFma = IsYes(fma);
        std::fprintf(stderr, "Processor FMA override: %s\n", info.hasFma ? "Supported" : "Unsupported");
    }

    info.hasBmi2 = features.bmi1 && features.bmi2;
    if (const char* bmi2 = lookup("OVERRIDE_BMI2")) {
        info.hasBmi2 = IsYes(bmi2);
        std::fprintf(stderr, "Processor BMI2 override: %s\n", info.hasBmi2 ? "Supported" : "Unsupported");
    }

    // The level tested below is the one after OVERRIDE_VECTOR_ISA. Without a gather override,
    // levels other than AVX2 keep slowGather at 0.
    if (const char* gather = lookup("OVERRIDE_SLOW_GATHER")) {
        info.slowGather = IsYes(gather);
        std::fprintf(stderr, "Processor gather override: %s\n", info.slowGather ? "Slow" : "Fast");
    } else if (info.level == VectorIsaAvx2) {
        // Gathers are only known to be fast on Intel after Haswell.
        info.slowGather = features.coreCount == 0 || !features.core0Intel || features.uarchCount == 0 ||
                          features.firstUarchHaswell;
    }
    return info;
}

void VectorIsaSelect()
{
    g_vectorIsa = SelectVectorIsa(DetectCpuFeatures(), [](const char* name) -> const char* { return std::getenv(name); });
}

namespace {

// The comma expression runs the selection for its side effect. g_vectorIsa is
// constant-initialized, so an initializer that runs earlier reads the SSE4.1 defaults.
[[maybe_unused]] const bool g_vectorIsaSelected = (VectorIsaSelect(), true);

} // namespace
