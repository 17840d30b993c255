// SIF status registers, command handlers, the IOP heap and reset calls, and
// the IOP's commands to the EE.
#include "kernel/EeKernel.h"
#include "Sif.h"

#include "GuestMemory.h"
#include "PS2Runtime.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <cstring>
#include <exception>

namespace {

using stub_abi::argument;
using stub_abi::setResult;

// The registers the console's SIF library finds set after its initialisation.
constexpr uint32_t kSifRegisterSmsFlag = 4;
constexpr int32_t kSifRegisterSmsFlagValue = 0x20000;
constexpr uint32_t kSifRegisterSystem0 = 0x80000000u;
constexpr uint32_t kSifRegisterSystem1 = 0x80000001u;
constexpr uint32_t kSifRegisterSystem2 = 0x80000002u;

constexpr size_t kSifCommandMinBytes = 16;
constexpr size_t kSifCommandMaxBytes = 112;
constexpr uint32_t kSifCommandCopyAlignment = 16;
constexpr uint32_t kIopHeapAlignment = 64;

void setInitialTables(SifState& state)
{
    // Takes the state as a parameter because sifState's initialiser calls it, and asking sifState
    // for it there would re-enter a static still being initialised. It does not lock, so its
    // callers hold the mutex.
    state.sifRegisters.clear();
    state.sifSoftwareRegisters.clear();
    state.sifCommandHandlers.clear();
    state.sifRegisters[kSifRegisterSmsFlag] = kSifRegisterSmsFlagValue;
    state.sifRegisters[kSifRegisterSystem0] = 0;
    state.sifRegisters[kSifRegisterSystem1] = 0;
    state.sifRegisters[kSifRegisterSystem2] = 0;
}

int32_t lookup(const std::unordered_map<uint32_t, int32_t>& map, uint32_t key)
{
    const auto it = map.find(key);
    // An unset register reads as 0 and, unlike with operator[], is not added to the map.
    return it == map.end() ? 0 : it->second;
}

// The guest copy lies in one host range, so the packet is one memcpy.
bool contiguousGuestBlock(uint8_t* rdram, uint32_t address, size_t size)
{
    return resolveGuestBytes(rdram, address, size) != nullptr;
}

}  // namespace

SifState& sifState()
{
    static SifState state;
    // Runs once, on the first call, so even a caller that comes before any reset finds the initial
    // registers. Other threads wait here until it is done.
    static const bool initialised = [] {
        std::lock_guard lock(state.mutex);
        setInitialTables(state);
        return true;
    }();
    (void)initialised;
    return state;
}

void clearSifTables()
{
    setInitialTables(sifState());
}

void resetSifState()
{
    SifState& state = sifState();
    std::lock_guard lock(state.mutex);
    setInitialTables(state);
}

namespace ps2_stubs {

void sceSifInitCmd(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // The reset drops registered command handlers too, so the game has to add its handlers after
    // this call.
    resetSifState();
    setResult(ctx, 0);
}

void sceSifGetReg(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    SifState& state = sifState();
    std::lock_guard lock(state.mutex);
    setResult(ctx, lookup(state.sifRegisters, argument(ctx, 0)));
}

void sceSifSetReg(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    SifState& state = sifState();
    std::lock_guard lock(state.mutex);
    // operator[] creates an unset register as 0, so the previous value agrees with what
    // sceSifGetReg would have returned. After a reset, the first write to register 4 returns
    // 0x20000.
    int32_t& value = state.sifRegisters[argument(ctx, 0)];
    const int32_t previous = value;
    value = int32_t(argument(ctx, 1));
    setResult(ctx, previous);
}

void sceSifGetSreg(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    SifState& state = sifState();
    std::lock_guard lock(state.mutex);
    setResult(ctx, lookup(state.sifSoftwareRegisters, argument(ctx, 0)));
}

// The software registers belong to the IOP side: the EE's writes are dropped.
void sceSifSetSregStub(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, 0);
}

void sceSifAddCmdHandler(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    SifState& state = sifState();
    {
        std::lock_guard lock(state.mutex);
        // A second registration for the same id replaces the first. A zero handler address is
        // stored as well, but dispatchSifCommand refuses it.
        state.sifCommandHandlers[argument(ctx, 0)] = {argument(ctx, 1), argument(ctx, 2)};
    }
    setResult(ctx, 0);
}

void sceSifRemoveCmdHandler(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    SifState& state = sifState();
    {
        std::lock_guard lock(state.mutex);
        // Removing an unknown id does nothing and still returns 0. A command already queued holds
        // its own copy of the handler address and is not withdrawn.
        state.sifCommandHandlers.erase(argument(ctx, 0));
    }
    setResult(ctx, 0);
}

void sceSifAllocIopHeap(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    setResult(ctx, int32_t(runtime ? runtime->allocIopHeap(argument(ctx, 0), kIopHeapAlignment) : 0));
}

void sceSifFreeIopHeap(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    // Without a runtime the short-circuit gives -1, the same answer as a refused free.
    setResult(ctx, runtime && runtime->freeIopHeap(argument(ctx, 0)) ? 0 : -1);
}

void sceSifResetIop(uint8_t*, R5900Context* ctx, PS2Runtime* runtime)
{
    if (runtime)
        runtime->resetIop();
    setResult(ctx, 1);
}

bool dispatchSifCommand(uint8_t* rdram, PS2Runtime* runtime, uint32_t commandId, const uint8_t* packet,
                        size_t size)
{
    if (size < kSifCommandMinBytes || size > kSifCommandMaxBytes || !packet || !rdram || !runtime)
        return false;
    SifCommandHandler entry;
    {
        SifState& state = sifState();
        std::lock_guard lock(state.mutex);
        const auto it = state.sifCommandHandlers.find(commandId);
        if (it == state.sifCommandHandlers.end())
            return false;
        // Copied out so that the mutex is released before the runtime and kernel calls below.
        entry = it->second;
    }
    // Checked before the allocation, so refusing here leaves nothing to free.
    if (entry.handler == 0 || !runtime->hasFunction(entry.handler))
        return false;

    // Quadword loads on the EE ignore the low four address bits, so a handler reading the packet
    // that way needs this alignment. From here on, each failure path must free the block.
    const uint32_t copy = runtime->allocateGuestRegion(uint32_t(size), kSifCommandCopyAlignment);
    if (copy == 0)
        return false;
    if (!contiguousGuestBlock(rdram, copy, size)) {
        runtime->freeGuestRegion(copy);
        return false;
    }
    std::memcpy(resolveGuestSpan(rdram, copy).data, packet, size);

    GuestCallFrame frame;
    frame.kind = kCallSifCommandHandler;
    frame.tag = commandId;
    // Starting from the runtime's context carries over registers not set below, such as gp.
    frame.context = runtime->context;
    frame.context.pc = entry.handler;
    // Addresses are sign-extended as the CPU holds 32-bit values: 0x80001000 becomes
    // 0xFFFFFFFF80001000. The upper 64 bits of the 128-bit register are cleared separately.
    frame.context.gpr[guest_reg::a0].s64[0] = int32_t(copy);
    frame.context.gpr[guest_reg::a0].u64[1] = 0;
    frame.context.gpr[guest_reg::a1].s64[0] = int32_t(entry.data);
    frame.context.gpr[guest_reg::a1].u64[1] = 0;
    frame.context.gpr[guest_reg::a2] = GuestRegister128{};
    frame.context.gpr[guest_reg::a3] = GuestRegister128{};
    // Zeroed so that the copied context's own stack pointer and return address do not go along
    // with the call.
    frame.context.gpr[guest_reg::sp] = GuestRegister128{};
    frame.context.gpr[guest_reg::ra] = GuestRegister128{};
    // The block has to outlive this function, as the handler reads it later; the continuation
    // frees it once the handler has returned. It holds a plain pointer, so the runtime must still
    // exist then.
    frame.continuation = [runtime, copy](const R5900Context&, R5900Context&) { runtime->freeGuestRegion(copy); };
    try {
        runtime->eeKernel().queueGuestCall(std::move(frame));
    } catch (const std::exception&) {
        // The call was not queued, so the block is released here to keep the promise that false
        // leaves nothing allocated.
        runtime->freeGuestRegion(copy);
        return false;
    }
    // True means queued, not that the handler has run.
    return true;
}

}  // namespace ps2_stubs
