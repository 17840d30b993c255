// The settings read from the environment as text: LY1_VBLANK_HZ through
// installVblankRate, the OVERRIDE_ vector-level variables, a frame range of
// the VAXO_ dump and trace variables, WAIT_SPIN_MICROSECONDS and
// VAXO_VU1_ROUND. The input is their values in that order, each ended by a
// NUL byte (a value the input does not reach is unset). Whatever the text,
// each answer is one the program can use.
#include "FrameDumps.h"
#include "FuzzGuestCalls.h"
#include "HostInstall.h"
#include "Threading.h"
#include "VectorIsa.h"
#include "graphics/VUInterpreter.h"

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "environment_settings: %s\n", what);
        std::abort();
    }
}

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

    (void)ParseSpinLimit(valueOf(fields[kSpin]));
    const int mode = vu1RoundingModeFromText(valueOf(fields[kVu1Round]));
    require(mode == FE_TONEAREST || mode == FE_DOWNWARD || mode == FE_UPWARD || mode == FE_TOWARDZERO,
            "no rounding mode");
    return 0;
}
