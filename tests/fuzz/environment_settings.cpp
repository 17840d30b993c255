// The settings read from the environment as text: LY1_VBLANK_HZ through
// installVblankRate, the OVERRIDE_ vector-level variables, a frame range of
// the VAXO_ dump and trace variables, WAIT_SPIN_MICROSECONDS and
// VAXO_VU1_ROUND. The input is their values in that order, each ended by a
// NUL byte (a value the input does not reach is unset). Whatever the text,
// each answer is one the program can use.
#include "FrameDumps.h"
#include "FuzzGuestCalls.h"
#include "FuzzSupport.h"
#include "HostInstall.h"
#include "Threading.h"
#include "VectorIsa.h"
#include "graphics/VUInterpreter.h"

#include <algorithm>
#include <cctype>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz_support::require;

enum Field { kVblankHz, kVectorIsa, kFma, kBmi2, kSlowGather, kFrameRange, kSpin, kVu1Round, kFieldCount };

constexpr const char* kVectorNames[] = {"OVERRIDE_VECTOR_ISA", "OVERRIDE_FMA", "OVERRIDE_BMI2",
                                        "OVERRIDE_SLOW_GATHER"};

std::vector<std::optional<std::string>> fieldsOf(std::string_view input)
{
    std::vector<std::optional<std::string>> fields(kFieldCount);
    for (size_t i = 0; i < kFieldCount && !input.empty(); ++i) {
        const size_t end = input.find('\0');
        fields[i] = std::string(input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return fields;
}

const std::vector<std::optional<std::string>>* current = nullptr;

const char* lookupVector(const char* name)
{
    for (size_t i = 0; i < std::size(kVectorNames); ++i)
        if (std::string_view(name) == kVectorNames[i]) {
            const std::optional<std::string>& value = (*current)[kVectorIsa + i];
            return value ? value->c_str() : nullptr;
        }
    return nullptr;
}

const char* valueOf(const std::optional<std::string>& field) { return field ? field->c_str() : nullptr; }

// The spin limit in nanoseconds as atoi reads the leading text: a count of
// microseconds up to 4294967 exactly, a larger one saturated, a negative
// one 0; unset, the 50 us default.
uint32_t spinLimitOf(const char* text)
{
    if (!text)
        return 50000;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    uint64_t count = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        count = std::min<uint64_t>(count * 10 + static_cast<uint64_t>(*text - '0'), UINT32_MAX);
    if (negative)
        return 0;
    return count <= UINT32_MAX / 1000 ? static_cast<uint32_t>(count * 1000) : UINT32_MAX;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_support::FuzzRuntime* const guest = new fuzz_support::FuzzRuntime();
    const std::vector<std::optional<std::string>> fields =
        fieldsOf(std::string_view(reinterpret_cast<const char*>(data), size));

    // A period no rate gives, so that an unset or unreadable rate shows.
    constexpr int64_t kUntouched = 123'456'789;
    EeKernel& kernel = guest->runtime->eeKernel();
    kernel.setVblankPeriod(kUntouched);
    if (fields[kVblankHz])
        ::setenv("LY1_VBLANK_HZ", fields[kVblankHz]->c_str(), 1);
    else
        ::unsetenv("LY1_VBLANK_HZ");
    lyr::installVblankRate(*guest->runtime);
    require(kernel.vblankPeriodNs() >= 1'000'000, "a V-blank period below a millisecond");
    require(fields[kVblankHz] || kernel.vblankPeriodNs() == kUntouched, "a period without a rate");

    current = &fields;
    const VectorIsaInfo isa = SelectVectorIsa(CpuFeatures{}, lookupVector);
    require(isa.level <= VectorIsaAvx512f && isa.hasFma <= 1 && isa.hasBmi2 <= 1 && isa.slowGather <= 1,
            "a vector level out of range");

    const FrameRange range = FrameRange::parse(valueOf(fields[kFrameRange]));
    require(!range.set || range.contains(range.first) == (range.first <= range.last), "a range without its first");
    require(range.set || !range.contains(range.first), "an unset range holding a frame");

    const char* spin = valueOf(fields[kSpin]);
    require(ParseSpinLimit(spin) == spinLimitOf(spin), "a spin limit read wrongly");
    const int mode = vu1RoundingModeFromText(valueOf(fields[kVu1Round]));
    require(mode == FE_TONEAREST || mode == FE_DOWNWARD || mode == FE_UPWARD || mode == FE_TOWARDZERO,
            "no rounding mode");
    return 0;
}
