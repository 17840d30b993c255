// Random VU1 data memory sent by the recompiler's XGKICK callbacks: every
// packet must reach the sink whole, within data memory's size, and a gradual
// transfer must end. Input: a 4-byte header (bytes 0-1 the VI value, byte 2
// the cycles of each gradual step, byte 3 the quadword the gradual transfer
// starts at), then data memory.
#include "EmuHost.h"
#include "VuRegisters.h"
#include "VuXgkick.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kDataSize = 0x4000;
// Each step sends at least 16 bytes, so a packet is done in this many.
constexpr int kMaxSteps = kDataSize / 16 + 2;

void checkBlock(const uint8_t*, uint32_t size, void*)
{
    if (size == 0 || size > kDataSize)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 4)
        return 0;
    static std::vector<uint8_t> data(kDataSize);
    std::fill(data.begin(), data.end(), 0);
    std::memcpy(data.data(), bytes + 4, std::min<size_t>(size - 4, kDataSize));
    XgkickSink::setCallback(&checkBlock, nullptr);

    vuJit::VuRegisters& vu1 = vuJit::vuRegs[1];
    vu1.mem = data.data();
    vuJit::XgkickPacketCallback(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8);

    vu1.xgkickActive = 1;
    vu1.xgkickAddr = uint32_t(bytes[3]) * 16;
    vu1.xgkickBytesLeft = 0;
    for (int step = 0; step < kMaxSteps && vu1.xgkickActive; ++step) {
        vu1.xgkickCycles = bytes[2];
        vuJit::XgkickGradualCallback(false);
    }
    vuJit::XgkickGradualCallback(true);
    if (vu1.xgkickActive)
        std::abort();
    // Nothing of the packet stays behind: an empty flush hands nothing on.
    XgkickSink::setCallback([](const uint8_t*, uint32_t, void*) { std::abort(); }, nullptr);
    XgkickSink::appendAndFlush(nullptr, 1, nullptr, 0);
    vu1.mem = nullptr;
    return 0;
}
