// The vector instruction level that generated code and the emitter may use,
// chosen once before main from the processor's features, with the
// OVERRIDE_VECTOR_ISA, OVERRIDE_FMA, OVERRIDE_BMI2 and OVERRIDE_SLOW_GATHER
// environment variables.
#pragma once

#include <cstdint>

enum VectorIsaLevel : uint32_t {
    VectorIsaSse41 = 0,
    VectorIsaAvx = 1,
    VectorIsaAvx2 = 2,
    VectorIsaAvx512f = 3,
};

struct VectorIsaInfo {
    uint32_t level = VectorIsaSse41;
    uint8_t hasFma = 0;
    uint8_t hasBmi2 = 0;
    uint8_t slowGather = 0;
};

// The process-wide choice; does not change after start-up.
extern VectorIsaInfo g_vectorIsa;

struct CpuFeatures {
    bool avx = false;
    bool avx2 = false;
    bool avx512f = false;
    bool fma3 = false;
    bool bmi1 = false;
    bool bmi2 = false;
    uint32_t coreCount = 0;
    bool core0Intel = false;
    uint32_t uarchCount = 0;
    bool firstUarchHaswell = false;
};

CpuFeatures DetectCpuFeatures();

using EnvironmentLookup = const char* (*)(const char* name);
// The choice for the given features and environment; override lines go to
// the standard error stream.
VectorIsaInfo SelectVectorIsa(const CpuFeatures& features, EnvironmentLookup lookup);
void VectorIsaSelect();
