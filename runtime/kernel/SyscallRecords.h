// What the system-call handlers share: the one address rule that every guest
// record goes through, record words, argument and result registers, and the
// entry into the kernel.
#pragma once

#include "kernel/EeKernel.h"
#include "PS2Runtime.h"
#include "R5900Context.h"
#include "common/UnalignedWords.h"

#include <cstdint>
#include <cstring>

namespace ps2_syscalls {

// The host bytes of a guest record of size bytes, or null when the address is
// misaligned, outside RAM (0x0-0x3FFFFFF, 0x20000000-0x23FFFFFF,
// 0x80000000-0x83FFFFFF and their 0xA0000000 mirror) and the scratchpad, or
// when the record would run past the end of its region. Unlike the stubs'
// rule, an unmapped address is never redirected to RAM offset 0.
uint8_t* guestBlockPointer(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t alignment);

// Where an address lies under that rule: its offset in the scratchpad or in
// RAM and that region's size; false outside both.
bool locateGuestAddress(uint32_t address, uint32_t& offset, uint32_t& limit, bool& scratchpad);

// Argument registers as the handlers read them: the low 32 bits.
inline uint32_t arg(const R5900Context* ctx, int reg)
{
    return ctx->gpr[reg].u32[0];
}

// $v0 <- the 32-bit result sign-extended, upper 64 bits 0.
inline void setResult(R5900Context* ctx, int32_t value)
{
    ctx->gpr[guest_reg::v0].s64[0] = value;
    ctx->gpr[guest_reg::v0].s64[1] = 0;
}

// Every handler that uses the kernel enters it this way first.
inline EeKernel& enterKernel(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    EeKernel& kernel = runtime->eeKernel();
    kernel.ensureCurrentThread(*ctx, rdram);
    return kernel;
}

// The calls on the id in $a0 that may ready another thread: the result to
// $v0, then the switch it may call for, in the call's interrupt form or not.
inline void onIdThenPreempt(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                            int32_t (EeKernel::*call)(int32_t id, bool interruptForm), bool interruptForm)
{
    EeKernel& kernel = enterKernel(rdram, ctx, runtime);
    setResult(ctx, (kernel.*call)(int32_t(arg(ctx, guest_reg::a0)), interruptForm));
    kernel.checkPreemption(interruptForm);
}

// The parameter record at $a0 of a Create* call, or null, and the call answers
// -1, when $a0 is 0 or no record of `size` bytes.
inline const uint8_t* parameterRecord(uint8_t* rdram, R5900Context* ctx, uint32_t size)
{
    const uint32_t address = arg(ctx, guest_reg::a0);
    const uint8_t* record = address != 0 ? guestBlockPointer(rdram, address, size, 4) : nullptr;
    if (!record)
        setResult(ctx, -1);
    return record;
}

// The answer of a Refer*Status call: `words(*object)` stored in order in the
// record at $a1 and 0, or the object's unknown-id error when there is none, or
// -1 when $a1 is no record of that many words.
template <typename Object, typename Words>
void answerStatus(uint8_t* rdram, R5900Context* ctx, const Object* object, int32_t unknownId, Words words)
{
    if (!object) {
        setResult(ctx, unknownId);
        return;
    }
    const auto values = words(*object);
    uint8_t* record = guestBlockPointer(rdram, arg(ctx, guest_reg::a1), uint32_t(sizeof(values)), 4);
    if (!record) {
        setResult(ctx, -1);
        return;
    }
    for (size_t i = 0; i < values.size(); ++i)
        storeWord(record, uint32_t(4 * i), values[i]);
    setResult(ctx, 0);
}

}  // namespace ps2_syscalls
