// A guest memory and context for calling stubs host-side, with helpers to put
// strings and arguments in place.
#pragma once

#include "PS2Memory.h"
#include "R5900Context.h"
#include "stubs/GuestMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

class StubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves this function only, with rdram still null. On success rdram
        // borrows memory's block and goes stale once that block is freed.
        ASSERT_TRUE(memory.initialize());
        rdram = memory.rdram;
        resetR5900Context(ctx);
        ctx.gpr[guest_reg::sp].u64[0] = 0x1FFF000;
    }

    // Argument slots 0-7 ($a0-$a3, $t0-$t3), written as the guest would:
    // sign-extended 32-bit values.
    void setArgs(std::initializer_list<uint32_t> values)
    {
        static constexpr int kRegisters[8] = {guest_reg::a0, guest_reg::a1, guest_reg::a2, guest_reg::a3,
                                              guest_reg::t0, guest_reg::t1, guest_reg::t2, guest_reg::t3};
        // At most eight values fit the table. Slots not given keep their contents, so an empty
        // list changes nothing.
        int slot = 0;
        for (uint32_t v : values) {
            ctx.gpr[kRegisters[slot]].s64[0] = int32_t(v);
            ctx.gpr[kRegisters[slot]].u64[1] = 0;
            ++slot;
        }
    }

    void putString(uint32_t address, const std::string& text)
    {
        // The extra byte copies the terminator. Only the start address is folded, so text and
        // terminator must fit before the end of RAM.
        std::memcpy(rdram + (address & 0x3FFFFFF), text.c_str(), text.size() + 1);
    }

    void putWord(uint32_t address, uint32_t value) { std::memcpy(rdram + (address & 0x3FFFFFF), &value, 4); }

    std::string stringAt(uint32_t address) const
    {
        // Reads up to the first zero byte, so the guest text must be terminated.
        return reinterpret_cast<const char*>(rdram + (address & 0x3FFFFFF));
    }

    int64_t v0() const { return ctx.gpr[guest_reg::v0].s64[0]; }
    // The upper 64 bits of $v0, which tests expect to be zero after a 32-bit result.
    uint64_t v0High() const { return ctx.gpr[guest_reg::v0].u64[1]; }

    PS2Memory memory;
    uint8_t* rdram = nullptr;
    R5900Context ctx{};
};
