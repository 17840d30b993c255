/*
 * Sends the IPU a fixed set-up sequence: reset, two quantiser matrices and a VQ colour table read
 * from guest memory, the commands that take them, then a second reset. Control enters at
 * sceIpuInit, which needs guest RAM and the core subsystems in place first and answers -1 if
 * either cannot be had. The sequence goes through an IpuRegisterWriter, so the same code can drive
 * the runtime's memory or another receiver. Order matters, because table data is queued in the
 * input FIFO ahead of the command that consumes it.
 */
#include "IpuInit.h"

#include "GuestMemory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"

namespace {

constexpr uint32_t kIpuInputFifo = 0x10007010;
// The library's set-up commands: the two quantiser matrices, the VQ colour
// table, then its closing command pair.
constexpr uint32_t kIpuSetIntraMatrix = 0x50000000;
constexpr uint32_t kIpuSetNonIntraMatrix = 0x58000000;
constexpr uint32_t kIpuSetVqTable = 0x60000000;
constexpr uint32_t kIpuSetThreshold = 0x90000000;

// The tables in the game's executable.
constexpr uint32_t kIntraMatrixTable = 0x1721E0;
// One 16-byte row, directly after the 64-byte intra matrix: 0x1721E0 + 0x40 = 0x172220.
constexpr uint32_t kNonIntraMatrixRow = 0x172220;
constexpr uint32_t kVqTable = 0x172230;
constexpr uint32_t kQuadword = 16;

// The game's own IPU set-up routine, when the executable has one recompiled.
constexpr uint32_t kIpuSetupRoutine = 0x126428;

// Holds a reference, so the memory must outlive the writer.
class MemoryIpuWriter : public IpuRegisterWriter {
public:
    explicit MemoryIpuWriter(PS2Memory& memory) : memory_(memory) {}
    void write32(uint32_t address, uint32_t value) override { memory_.write32(address, value); }
    void write128(uint32_t address, const __m128i& value) override { memory_.write128(address, value); }

private:
    PS2Memory& memory_;
};

}  // namespace

void finishIpuInit(uint8_t* rdram, R5900Context& caller, PS2Runtime& runtime, IpuRegisterWriter& writer)
{
    auto feed = [&](uint32_t address) { writer.write128(kIpuInputFifo, runtime.guardedRead128(rdram, &caller, address)); };
    writer.write32(kIpuCtrl, kIpuCtrlReset);
    writer.write32(kIpuCmd, 0);
    for (uint32_t i = 0; i < 4; ++i)
        feed(kIntraMatrixTable + kQuadword * i);
    // The same row is sent four times, since 4 x 16 bytes fill a 64-entry matrix.
    for (uint32_t i = 0; i < 4; ++i)
        feed(kNonIntraMatrixRow);
    writer.write32(kIpuCmd, kIpuSetIntraMatrix);
    writer.write32(kIpuCmd, kIpuSetNonIntraMatrix);
    feed(kVqTable);
    feed(kVqTable + kQuadword);
    writer.write32(kIpuCmd, kIpuSetVqTable);
    writer.write32(kIpuCmd, kIpuSetThreshold);
    writer.write32(kIpuCtrl, kIpuCtrlReset);
    writer.write32(kIpuCmd, 0);
    stub_abi::setResult(&caller, 0);
}

void finishIpuInit(uint8_t* rdram, R5900Context& caller, PS2Runtime& runtime)
{
    MemoryIpuWriter writer(runtime.memory);
    finishIpuInit(rdram, caller, runtime, writer);
}

GuestContinuation makeIpuInitContinuation(uint8_t* rdram, PS2Runtime* runtime)
{
    // The continuation keeps both raw pointers, so RAM and runtime must still exist when it runs.
    return [rdram, runtime](const R5900Context&, R5900Context& caller) { finishIpuInit(rdram, caller, *runtime); };
}

namespace ps2_stubs {

void sceIpuInit(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    if (!runtime)
        return;
    if (!runtime->memory.rdram && !runtime->memory.initialize(kGuestRamBytes)) {
        stub_abi::setResult(ctx, -1);
        return;
    }
    if (!runtime->syncCoreSubsystems()) {
        stub_abi::setResult(ctx, -1);
        return;
    }
    // RAM may have been allocated just above, so the pointer passed in could be stale.
    rdram = runtime->memory.rdram;
    if (runtime->hasFunction(kIpuSetupRoutine)) {
        EeKernel& kernel = runtime->eeKernel();
        kernel.ensureCurrentThread(*ctx, rdram);
        GuestCallFrame frame;
        frame.kind = kCallIpuSetup;
        frame.tag = 0;
        // Edits go to a copy, leaving the caller's registers as they were.
        frame.context = *ctx;
        frame.context.pc = kIpuSetupRoutine;
        frame.context.gpr[guest_reg::a0].s64[0] = 1;
        frame.context.gpr[guest_reg::a0].u64[1] = 0;
        frame.context.gpr[guest_reg::sp] = GuestRegister128{};
        frame.context.gpr[guest_reg::ra] = GuestRegister128{};
        frame.continuation = makeIpuInitContinuation(rdram, runtime);
        kernel.pushGuestCall(std::move(frame));
    }
    finishIpuInit(rdram, *ctx, *runtime);
}

}  // namespace ps2_stubs
