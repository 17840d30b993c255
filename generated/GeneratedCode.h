// The support header that every generated guest function is compiled with:
// the context and runtime interfaces it calls, and the small routines of its
// loads and stores (fast path inline, the runtime's guarded entry points on
// the slow path). Meant to be inlined; nothing here allocates or locks.
#pragma once

#include "GuestMemoryAccess.h"
#include "PS2Runtime.h"
#include "R5900Context.h"
#include "kernel/SyscallEntry.h"

#include <cstdint>
#include <emmintrin.h>

namespace gen {

inline uint64_t sx8(uint8_t v) { return uint64_t(int64_t(int8_t(v))); }
inline uint64_t sx16(uint16_t v) { return uint64_t(int64_t(int16_t(v))); }
inline uint64_t sx32(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

// Loads return the raw value of their width; the caller extends it.
inline uint8_t load8(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedRead8(rdram, ctx, address);
    return rdram[address & guest_memory::kRamMask];
}

inline uint16_t load16(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedRead16(rdram, ctx, address);
    return guest_memory::loadRam<uint16_t>(rdram, address);
}

inline uint32_t load32(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedRead32(rdram, ctx, address);
    return guest_memory::loadRam<uint32_t>(rdram, address);
}

inline uint64_t load64(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedRead64(rdram, ctx, address);
    return guest_memory::loadRam<uint64_t>(rdram, address);
}

// The address is already 16-byte aligned.
inline __m128i load128(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedRead128(rdram, ctx, address);
    return guest_memory::loadRamQuad(rdram, address);
}

inline void store8(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint8_t value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedWrite8(rdram, ctx, address, value);
    rdram[address & guest_memory::kRamMask] = value;
}

inline void store16(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint16_t value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedWrite16(rdram, ctx, address, value);
    guest_memory::storeRam<uint16_t>(rdram, address, value);
}

inline void store32(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint32_t value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedWrite32(rdram, ctx, address, value);
    guest_memory::storeRam<uint32_t>(rdram, address, value);
}

inline void store64(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint64_t value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime->guardedWrite64(rdram, ctx, address, value);
    storeDoubleWrapped(rdram, address, value);
}

// The slow path hands the runtime an aligned copy. It lives out of line so
// that no generated function owns an addressable local, which would keep the
// host compiler from turning its tail calls into jumps.
[[gnu::noinline]] inline void storeQuadSlow(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                            uint32_t address, __m128i value)
{
    alignas(16) uint8_t copy[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(copy), value);
    runtime->guardedWrite128(rdram, ctx, address, copy);
}

inline void store128(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, __m128i value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return storeQuadSlow(rdram, ctx, runtime, address, value);
    storeQuadWrapped(rdram, address, &value);
}

}  // namespace gen
