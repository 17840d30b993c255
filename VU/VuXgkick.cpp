// The XGKICK callbacks, which hand VU1 packets to the XGKICK sink.
#include "VuXgkick.h"

#include "Config.h"
#include "EmuHost.h"
#include "VuRegisters.h"
#include "graphics/VuMemorySizes.h"

#include <algorithm>

namespace vuJit {

namespace {

constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr uint32_t kBytesPerCycle = 8;

} // namespace

void LYR_MS_ABI XgkickPacketCallback(uint32_t value)
{
    const uint8_t* memory = vuRegs[1].mem;
    if (!memory)
        return;
    // The value counts 16-byte units and wraps within the memory: with 16 KB, 0x401 gives 0x4010,
    // masked to 0x10.
    const uint32_t address = (value * 16) & (kVu1MemorySize - 16);
    const uint32_t size = XgkickSink::measurePacket(nullptr, false, memory, address, kNoLimit);
    if (size == 0)
        return;
    const uint32_t toEnd = kVu1MemorySize - address;
    if (size > toEnd) {
        // Joined in the sink's buffer: one block reaches the callback.
        XgkickSink::append(nullptr, memory + address, toEnd, false);
        XgkickSink::appendAndFlush(nullptr, 1, memory, size - toEnd);
    } else {
        XgkickSink::appendAndFlush(nullptr, 1, memory + address, size);
    }
}

void LYR_MS_ABI XgkickGradualCallback(bool flush)
{
    VuRegisters& vu1 = vuRegs[1];
    if (!vu1.xgkickActive || !vu1.mem)
        return;
    for (;;) {
        // Two cycles pay for 16 bytes, one quadword; with less credit the transfer waits for a
        // later call.
        if (!flush && static_cast<uint32_t>(vu1.xgkickCycles) < 2)
            return;
        if (vu1.xgkickBytesLeft == 0) {
            // The walk's own EOP answer ends the transfer with its packet.
            bool endedAtEop = false;
            const uint32_t size =
                XgkickSink::measurePacket(nullptr, false, vu1.mem, vu1.xgkickAddr, kNoLimit, &endedAtEop);
            vu1.xgkickBytesLeft = size & 0xFFFF;
            vu1.xgkickLastPacket = endedAtEop ? 1 : 0;
            vu1.xgkickToEnd = kVu1MemorySize - vu1.xgkickAddr;
            if (vu1.xgkickBytesLeft == 0)
                break;
        }
        uint32_t chunk = vu1.xgkickBytesLeft;
        if (!flush)
            chunk = std::min(static_cast<uint32_t>(vu1.xgkickCycles) * kBytesPerCycle, chunk);
        // A piece stops at the end of memory, and the wrapped address lets the next pass go on
        // from 0.
        chunk = std::min(chunk, vu1.xgkickToEnd);
        // Has to be taken before xgkickBytesLeft is reduced below.
        const bool wasLeft = chunk == vu1.xgkickBytesLeft;
        XgkickSink::appendAndFlush(nullptr, 1, vu1.mem + vu1.xgkickAddr, chunk);
        // A flush sends without waiting for credit, so it charges the time to VU1's clock: 160
        // bytes add 20 cycles. In paced mode, 6 cycles with 100 bytes left send 48 bytes and use
        // up the credit.
        if (flush)
            vu1.cycle += chunk / kBytesPerCycle;
        vu1.xgkickCycles -= static_cast<int32_t>(chunk / kBytesPerCycle);
        vu1.xgkickAddr = (vu1.xgkickAddr + chunk) & (kVu1MemorySize - 1);
        vu1.xgkickBytesLeft -= chunk;
        vu1.xgkickToEnd = kVu1MemorySize - vu1.xgkickAddr;
        if (vu1.xgkickLastPacket && wasLeft)
            break;
        // Checked again after the handover to the sink, so that a transfer ended meanwhile is not
        // continued.
        if (!vu1.xgkickActive)
            return;
    }
    vu1.xgkickActive = 0;
}

} // namespace vuJit
