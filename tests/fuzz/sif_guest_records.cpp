// The guest records the SIF stubs walk: DMA record arrays, command packets
// from the IOP, the RPC queue and server chains, and a call's client and
// server records with its buffer layout. The input becomes guest
// memory; no input may make the stubs touch host memory outside guest RAM or
// the fake IOP RAM, or loop without end.
#include "FuzzGuestCalls.h"
#include "FuzzLogHistory.h"
#include "kernel/EeKernel.h"
#include "PS2Runtime.h"
#include "kernel/Syscalls.h"
#include "stubs/Sif.h"
#include "stubs/SifRpc.h"
#include "stubs/Stubs.h"

#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kData = 0x100000;
constexpr uint32_t kDataBytes = 0x1000;
constexpr uint32_t kHandler = fuzz_support::FuzzRuntime::kHandler;
constexpr uint32_t kIopBytes = 0x200000;

class FuzzIop : public IopSide {
public:
    bool isRangeValid(uint32_t address, uint32_t length) override
    {
        const uint32_t offset = address & 0x1FFFFFFF;
        return offset < kIopBytes && length <= kIopBytes - offset;
    }
    bool writeMemory(uint32_t address, const void* source, uint32_t length) override
    {
        if (!isRangeValid(address, length))
            return false;
        std::memcpy(ram.data() + (address & 0x1FFFFFFF), source, length);
        return true;
    }
    bool hasRpcServer(uint32_t sid) override { return (sid & 1) != 0; }
    std::vector<uint8_t> ram = std::vector<uint8_t>(kIopBytes);
};

struct Harness : fuzz_support::FuzzRuntime {
    Harness() { runtime->setIopSide(std::make_unique<FuzzIop>()); }
};

// Runs the continuations of the calls pushed on the current thread, newest
// first, as the dispatcher would when each returns. A continuation may push
// the next call (an RPC's end function), which throws the transfer again.
void returnFromPushedCalls(PS2Runtime* runtime, R5900Context& ctx)
{
    std::deque<GuestCallFrame>& frames = runtime->eeKernel().currentThread()->callFrames;
    while (!frames.empty()) {
        GuestCallFrame frame = std::move(frames.back());
        frames.pop_back();
        try {
            if (frame.continuation)
                frame.continuation(frame.context, ctx);
        } catch (const EeDispatcherTransfer&) {
        }
    }
}

uint32_t wordAt(const uint8_t* data, size_t size, size_t index)
{
    uint32_t value = 0;
    if (size >= 4 * (index + 1))
        std::memcpy(&value, data + 4 * index, 4);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_support::fillLogHistory();
    static Harness harness;
    if (size < 2)
        return 0;
    PS2Runtime* runtime = harness.runtime.get();
    // Every input starts from fresh guest memory, kernel, SIF and RPC state.
    harness.resetMemory();
    resetSifState();
    resetRpcStateForTests();
    uint8_t* rdram = runtime->memory.rdram;
    // Addresses from the input, half of them pointed into the input.
    auto address = [&](size_t index) {
        const uint32_t w = wordAt(data, size, index);
        return (w & 0x80000000u) ? w : kData + (w & (kDataBytes - 4));
    };
    const uint8_t mode = data[0] % 4;
    const uint8_t count = data[1];
    data += 2;
    size -= 2;
    std::memset(rdram + kData, 0, kDataBytes);
    std::memcpy(rdram + kData, data, std::min<size_t>(size, kDataBytes));

    R5900Context ctx;
    resetR5900Context(ctx);
    ctx.gpr[guest_reg::sp].u64[0] = kData;  // stack words come from the input too
    auto arg = [&](int reg, uint32_t value) { ctx.gpr[reg].s64[0] = int32_t(value); };

    switch (mode) {
    case 0: {
        std::vector<SifDmaTransfer> records;
        validateSifDmaRecords(rdram, runtime, kData, count % 40, records);
        arg(guest_reg::a0, kData);
        arg(guest_reg::a1, count % 40);
        ps2_stubs::sceSifSetDma(rdram, &ctx, runtime);
        break;
    }
    case 1: {
        arg(guest_reg::a0, count);
        arg(guest_reg::a1, kHandler + 4 * (count & 3));
        arg(guest_reg::a2, 0);
        ps2_stubs::sceSifAddCmdHandler(rdram, &ctx, runtime);
        ps2_stubs::dispatchSifCommand(rdram, runtime, wordAt(data, size, 0) & 0xFF, data, size);
        break;
    }
    case 2: {
        arg(guest_reg::a0, address(8));
        arg(guest_reg::a1, wordAt(data, size, 9));
        arg(guest_reg::a2, kHandler);
        arg(guest_reg::a3, address(10));
        ps2_syscalls::SifRegisterRpc(rdram, &ctx, runtime);
        arg(guest_reg::a0, address(11));
        arg(guest_reg::a1, count);
        ps2_stubs::sceSifSetRpcQueue(rdram, &ctx, runtime);
        arg(guest_reg::a0, address(12));
        arg(guest_reg::a1, wordAt(data, size, 9));
        ps2_syscalls::SifBindRpc(rdram, &ctx, runtime);
        arg(guest_reg::a0, address(8));
        arg(guest_reg::a1, address(6));
        ps2_stubs::sceSifRemoveRpc(rdram, &ctx, runtime);
        arg(guest_reg::a0, address(13));
        ps2_stubs::sceSifRemoveRpcQueue(rdram, &ctx, runtime);
        break;
    }
    default:
        // The client bound first, so that the call finds its server record.
        arg(guest_reg::a0, address(0));
        arg(guest_reg::a1, wordAt(data, size, 1));
        ps2_syscalls::SifBindRpc(rdram, &ctx, runtime);
        // $a1, $a2, $t0 and $t2 are numbers (function, mode, sizes), the rest addresses.
        for (int reg = 0; reg < 8; ++reg) {
            const bool number = reg == 1 || reg == 2 || reg == 4 || reg == 6;
            arg(guest_reg::a0 + reg, number ? wordAt(data, size, 2 + reg) : address(2 + reg));
        }
        // A call whose server function exists hands it to the dispatcher, as
        // on a guest thread; its continuation then finishes the call.
        runtime->eeKernel().ensureCurrentThread(ctx, rdram);
        try {
            ps2_syscalls::SifCallRpc(rdram, &ctx, runtime);
        } catch (const EeDispatcherTransfer&) {
            returnFromPushedCalls(runtime, ctx);
        }
        break;
    }
    // Queued handler calls run their continuations here, which frees the
    // packet copies, so the guest-RAM region does not fill up.
    EeKernel& kernel = runtime->eeKernel();
    while (!kernel.pendingGuestCalls.empty()) {
        GuestCallFrame frame = std::move(kernel.pendingGuestCalls.front());
        kernel.pendingGuestCalls.pop_front();
        if (frame.continuation)
            frame.continuation(frame.context, ctx);
    }
    return 0;
}
