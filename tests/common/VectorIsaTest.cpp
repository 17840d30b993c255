/*
 * Checks how processor features and environment overrides combine into a vector level and the FMA,
 * BMI2 and slow-gather flags. Most tests build a CpuFeatures by hand and pass it to Select, which
 * swaps in a fake environment, runs the selection and captures what it prints to stderr. The last
 * test compares the choice made for the real process with detected features.
 */
#include "VectorIsa.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// FakeLookup receives only a name, so the variables have to reach it through this global. The map
// also owns the text behind the pointers it returns, which stay good until the next Select
// replaces it.
std::map<std::string, std::string> g_environment;

const char* FakeLookup(const char* name)
{
    auto found = g_environment.find(name);
    // A missing variable gives null while one set to nothing gives an empty string; the flag
    // overrides treat the two differently.
    return found == g_environment.end() ? nullptr : found->second.c_str();
}

// Baseline with FMA, BMI2 and fast gather all expected. Tests change one field at a time to see
// which flag follows.
CpuFeatures Avx2Intel()
{
    CpuFeatures features;
    features.avx = features.avx2 = features.fma3 = features.bmi1 = features.bmi2 = true;
    features.coreCount = 8;
    features.core0Intel = true;
    features.uarchCount = 1;
    return features;
}

struct Selection {
    VectorIsaInfo info;
    std::string messages;
};

Selection Select(const CpuFeatures& features, std::map<std::string, std::string> environment)
{
    g_environment = std::move(environment);
    ::testing::internal::CaptureStderr();
    Selection selection;
    selection.info = SelectVectorIsa(features, FakeLookup);
    selection.messages = ::testing::internal::GetCapturedStderr();
    return selection;
}

TEST(VectorIsa, DetectedLevelFollowsTheFeatures)
{
    CpuFeatures features;
    EXPECT_EQ(Select(features, {}).info.level, VectorIsaSse41);
    features.avx = true;
    EXPECT_EQ(Select(features, {}).info.level, VectorIsaAvx);
    features.avx2 = true;
    EXPECT_EQ(Select(features, {}).info.level, VectorIsaAvx2);
    features.avx512f = true;
    EXPECT_EQ(Select(features, {}).info.level, VectorIsaAvx512f);
    // AVX-512 is still set, but without AVX2 the level drops to AVX: each step needs the ones
    // below it.
    features.avx2 = false;
    EXPECT_EQ(Select(features, {}).info.level, VectorIsaAvx);
}

TEST(VectorIsa, OverrideTable)
{
    struct Case {
        std::string value;
        uint32_t level;
        std::string message;
    };
    const Case cases[] = {
        {"AVX2", VectorIsaAvx2, "Vector ISA Override: AVX2\n"},
        {"avx512F", VectorIsaAvx512f, "Vector ISA Override: AVX512F\n"},
        {"Avx", VectorIsaAvx, "Vector ISA Override: AVX\n"},
        {"sse4", VectorIsaSse41, "Vector ISA Override: SSE4\n"},
        {"sse2", VectorIsaSse41, ""},
        {"", VectorIsaSse41, ""},
    };
    // With no AVX present, a level above SSE4.1 can only come from the override, which is not
    // checked against the processor. Names match in any case; unknown or empty ones keep the
    // detected level and print nothing.
    const CpuFeatures plain;  // no AVX at all
    for (const Case& c : cases) {
        const Selection selection = Select(plain, {{"OVERRIDE_VECTOR_ISA", c.value}});
        EXPECT_EQ(selection.info.level, c.level) << c.value;
        EXPECT_EQ(selection.messages, c.message) << c.value;
    }
}

TEST(VectorIsa, FlagOverridesTakeTheFirstCharacter)
{
    // Only y, Y or 1 in first place turns a flag on, so "true" turns it off. An empty value still
    // counts as an override: it prints Unsupported.
    const std::tuple<std::string, uint8_t, std::string> cases[] = {
        {"yes", 1, "Supported"}, {"Y", 1, "Supported"}, {"1", 1, "Supported"},
        {"true", 0, "Unsupported"}, {"0", 0, "Unsupported"}, {"", 0, "Unsupported"},
    };
    for (const auto& [value, expected, word] : cases) {
        const Selection fma = Select(CpuFeatures{}, {{"OVERRIDE_FMA", value}});
        EXPECT_EQ(fma.info.hasFma, expected) << value;
        EXPECT_EQ(fma.messages, "Processor FMA override: " + word + "\n");
        // The FMA case starts from a processor without the feature and this one from a processor
        // with it, so overrides are seen to work in both directions.
        const Selection bmi2 = Select(Avx2Intel(), {{"OVERRIDE_BMI2", value}});
        EXPECT_EQ(bmi2.info.hasBmi2, expected) << value;
        EXPECT_EQ(bmi2.messages, "Processor BMI2 override: " + word + "\n");
    }
    const Selection slow = Select(CpuFeatures{}, {{"OVERRIDE_SLOW_GATHER", "y"}});
    EXPECT_EQ(slow.info.slowGather, 1);
    EXPECT_EQ(slow.messages, "Processor gather override: Slow\n");
    const Selection fast = Select(Avx2Intel(), {{"OVERRIDE_SLOW_GATHER", "no"}});
    EXPECT_EQ(fast.info.slowGather, 0);
    EXPECT_EQ(fast.messages, "Processor gather override: Fast\n");
}

TEST(VectorIsa, FeatureFlagsWithoutOverrides)
{
    CpuFeatures features = Avx2Intel();
    EXPECT_EQ(Select(features, {}).info.hasFma, 1);
    EXPECT_EQ(Select(features, {}).info.hasBmi2, 1);
    // BMI2 is reported only together with BMI1, though bmi2 itself stays set here.
    features.bmi1 = false;
    EXPECT_EQ(Select(features, {}).info.hasBmi2, 0);
    features.fma3 = false;
    EXPECT_EQ(Select(features, {}).info.hasFma, 0);
    EXPECT_TRUE(Select(features, {}).messages.empty());
}

TEST(VectorIsa, SlowGatherOnlyAtAvx2OutsideLaterIntelCores)
{
    CpuFeatures intel = Avx2Intel();
    EXPECT_EQ(Select(intel, {}).info.slowGather, 0);
    CpuFeatures haswell = intel;
    haswell.firstUarchHaswell = true;
    EXPECT_EQ(Select(haswell, {}).info.slowGather, 1);
    CpuFeatures other = intel;
    other.core0Intel = false;
    EXPECT_EQ(Select(other, {}).info.slowGather, 1);
    CpuFeatures unknown = intel;
    // A core whose microarchitecture is not known counts as slow, and so does an empty core list
    // below.
    unknown.uarchCount = 0;
    EXPECT_EQ(Select(unknown, {}).info.slowGather, 1);
    CpuFeatures noCores = intel;
    noCores.coreCount = 0;
    EXPECT_EQ(Select(noCores, {}).info.slowGather, 1);
    // Only level 2 is judged.
    CpuFeatures avx512 = other;
    // Copied from the non-Intel case, which is slow at AVX2; rising to level 3 alone clears the
    // flag.
    avx512.avx512f = true;
    EXPECT_EQ(Select(avx512, {}).info.slowGather, 0);
    // The judgement uses the level finally chosen: the same processor is no longer slow when
    // overridden down to AVX.
    EXPECT_EQ(Select(other, {{"OVERRIDE_VECTOR_ISA", "avx"}}).info.slowGather, 0);
}

TEST(VectorIsa, TheProcessChoiceMatchesThisProcessor)
{
    // Chosen before main; this build runs on SSE4.1 at least.
    const CpuFeatures features = DetectCpuFeatures();
    // An override in the real environment would make the chosen level differ from the detected
    // one.
    if (!std::getenv("OVERRIDE_VECTOR_ISA")) {
        // AVX-512 counts only when AVX2 is present: AVX with AVX-512 but no AVX2 gives 1, not 3.
        const uint32_t expected = !features.avx ? 0u : !features.avx2 ? 1u : features.avx512f ? 3u : 2u;
        EXPECT_EQ(g_vectorIsa.level, expected);
    }
    // The compiler's own processor check serves as a second source for the detection.
    EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, features.avx2);
}

} // namespace
