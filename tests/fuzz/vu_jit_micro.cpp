// Random micro and data memory compiled and run by the VU recompiler: every
// program must compile, run to its budget, a stop or its end, and write
// nothing outside VU1's memories and the code area. Input: the layout of
// vu_micro (a 4-byte header: byte 0 bit 0 D enable, bit 1 T enable, bit 2
// continue after the first run, bit 3 unit 0, which runs as VU1 here, bit 4
// the gradual XGKICK (XGKick fix), bit 5 the VUOverflow fix; byte 1
// micro memory bytes in 64-byte blocks, 0 for as much as fits; bytes 2-3 the
// start pc), then micro memory, then data memory.
#include "Config.h"
#include "Vu1Runner.h"
#include "VuJitState.h"
#include "VuRecompiler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kSize = 0x4000;
constexpr uint32_t kBudget = 0x4000;
constexpr uint8_t kGuardByte = 0xA5;

// The memories between guards that generated code must never touch.
struct alignas(64) GuardedMemories {
    uint8_t before[64];
    uint8_t micro[kSize];
    uint8_t data[kSize];
    uint8_t after[64];
};
GuardedMemories g_memories;

bool guardsIntact()
{
    for (uint32_t i = 0; i < 64; ++i)
        if (g_memories.before[i] != kGuardByte || g_memories.after[i] != kGuardByte)
            return false;
    return true;
}

void bindOnce()
{
    static bool bound = false;
    if (bound)
        return;
    bound = true;
    std::memset(g_memories.before, kGuardByte, sizeof(g_memories.before));
    std::memset(g_memories.after, kGuardByte, sizeof(g_memories.after));
    // An E-bit NOP pair and its slot bring vuJit1 in step with the memories.
    const uint32_t words[4] = {0x8000033C, 0x400002FF, 0x8000033C, 0x000002FF};
    std::memcpy(g_memories.micro, words, sizeof(words));
    runVu1OnVuJit({g_memories.micro, g_memories.data, 1, 0, 0, 0, 0, 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 4)
        return 0;
    bindOnce();
    const uint8_t flags = bytes[0];
    const uint32_t microBlocks = bytes[1];
    const uint32_t pc = uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8;
    bytes += 4;
    size -= 4;

    std::memset(g_memories.micro, 0, kSize);
    std::memset(g_memories.data, 0, kSize);
    size_t microBytes = microBlocks ? size_t(microBlocks) * 64 : size_t(kSize);
    if (microBytes > kSize)
        microBytes = kSize;
    if (microBytes > size)
        microBytes = size;
    std::memcpy(g_memories.micro, bytes, microBytes);
    const size_t dataBytes = size - microBytes < kSize ? size - microBytes : kSize;
    std::memcpy(g_memories.data, bytes + microBytes, dataBytes);

    using namespace vuJit;
    constexpr uint32_t kXgkickFix = 1u << 15, kOverflowFix = 1u << 14;
    EmuConfig.VuFixes = (EmuConfig.VuFixes & ~(kXgkickFix | kOverflowFix)) | (flags & 16 ? kXgkickFix : 0u) |
                        (flags & 32 ? kOverflowFix : 0u);
    // A new upload, as the runner's generation change does.
    vuJitCpu1.clear(0, kSize);
    fbrst() = (flags & 1 ? 0x400u : 0u) | (flags & 2 ? 0x800u : 0u);
    vpuStat() = kVpuStatVu1Running;
    vuRegs[1].vi[kViTpc].lane[0] = (pc >> 3) & 0x7FF;
    vuJitCpu1.setStartPC(pc & 0x3FF8);
    vuJitCpu1.execute(kBudget);
    if ((flags & 4) && (vpuStat() & kVpuStatVu1Running))
        vuJitCpu1.execute(kBudget);

    const VuJitState& state = vuJitStates[1];
    if (!guardsIntact() || state.codePtr < state.codeStart ||
        state.codePtr > state.codeLimit + kCodeAreaMarginBytes)
        std::abort();
    return 0;
}
