// Guest calls from the input for the targets of system calls and stubs: the
// input is a list of calls (one byte picks the handler, four words are
// $a0-$a3) and also the guest memory their pointers lead into.
#pragma once

#include "PS2Runtime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace fuzz_support {

inline constexpr uint32_t kCallData = 0x100000;
inline constexpr uint32_t kCallDataBytes = 0x1000;
inline constexpr size_t kCallBytes = 17;

// The two top bits say what a word is: 00 a pointer into the input's copy in
// RAM (any alignment), 01 a small number (an id, a descriptor, a count), else
// itself (kernel segment, uncached, scratchpad or nowhere).
inline uint32_t callArgument(uint32_t word, uint32_t smallMask)
{
    switch (word >> 30) {
    case 0: return kCallData + (word & (kCallDataBytes - 1));
    case 1: return word & smallMask;
    default: return word;
    }
}

// Copies the input into RAM, then makes up to maxCalls of its calls.
template <size_t N>
void runGuestCalls(const std::array<GuestFunction, N>& handlers, const uint8_t* data, size_t size, size_t maxCalls,
                   uint32_t smallMask, PS2Runtime* runtime, R5900Context& ctx)
{
    uint8_t* rdram = runtime->memory.rdram;
    std::memset(rdram + kCallData, 0, kCallDataBytes);
    std::memcpy(rdram + kCallData, data, std::min<size_t>(size, kCallDataBytes));
    for (size_t call = 0; call < maxCalls && (call + 1) * kCallBytes <= size; ++call) {
        const uint8_t* record = data + call * kCallBytes;
        for (int i = 0; i < 4; ++i) {
            uint32_t word;
            std::memcpy(&word, record + 1 + 4 * i, 4);
            ctx.gpr[guest_reg::a0 + i].s64[0] = int32_t(callArgument(word, smallMask));
        }
        handlers[record[0] % N](rdram, &ctx, runtime);
    }
}

}  // namespace fuzz_support
