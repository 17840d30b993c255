// The support header that every generated guest function is compiled with:
// the context, the runtime's entry points it calls, and the small routines of
// its loads and stores (fast path inline, the runtime's guarded entry points
// on the slow path). Meant to be inlined; nothing here allocates or locks.
// It includes no runtime header and no heavy standard header: every shard of
// a module reads it, so its size is the floor of each shard's compile.
#pragma once

#include "GuestMemoryAccess.h"
#include "R5900Context.h"
#include "RuntimeEntryPoints.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <smmintrin.h>
#include <tmmintrin.h>

namespace gen {

inline uint64_t sx8(uint8_t v) { return uint64_t(int64_t(int8_t(v))); }
inline uint64_t sx16(uint16_t v) { return uint64_t(int64_t(int16_t(v))); }
inline uint64_t sx32(uint32_t v) { return uint64_t(int64_t(int32_t(v))); }

// A 32-bit local widened for a write-back on a cold path: the empty asm
// keeps the host compiler from hoisting the widening into the hot loop.
inline uint64_t widenHere(int32_t v)
{
    __asm__ volatile("" : "+r"(v));
    return uint64_t(int64_t(v));
}

// A word the host compiler may not work out from the values it came from:
// a bounded loop's ways out then charge from the counter as it stands,
// instead of keeping its value of the pass before alive in the loop.
inline uint32_t opaqueWord(uint32_t v)
{
    __asm__("" : "+r"(v));
    return v;
}

// The module's direct entry (or leaf entry) for a call through a register
// to pc, or null: then the call goes through the function table. One compare
// covers it all: a pc below the table's base wraps, and the rotation puts a
// pc that is not 4-aligned in the top bits.
template <typename Entry>
inline Entry directEntry(Entry const* entries, uint32_t pc)
{
    static_assert(kGuestFunctionTableBasePc % 4 == 0 && kGuestFunctionTableEntryCount <= (1u << 30));
    const uint32_t offset = pc - kGuestFunctionTableBasePc;
    const uint32_t slot = (offset >> 2) | (offset << 30);
    if (slot >= kGuestFunctionTableEntryCount)
        return nullptr;
    return entries[slot];
}

// A value the host compiler must take as new here: a cold path that
// recomputes from it costs less than keeping the first computation alive
// across a call.
inline uint32_t afresh(uint32_t v)
{
    __asm__("" : "+r"(v));
    return v;
}

inline GuestLeafCall directLeaf(GuestLeafCall const* leaves, uint32_t pc) { return directEntry(leaves, pc); }

// Whether every general register in the mask holds a sign-extended 32-bit
// value: the test of a dense function's resume, which is rare.
[[gnu::cold, gnu::noinline]] inline bool signExtendedWords(const R5900Context* ctx, uint32_t registers)
{
    for (unsigned r = 1; r < 32; ++r)
        if (((registers >> r) & 1u) && ctx->gpr[r].u64[0] != sx32(ctx->gpr[r].u32[0]))
            return false;
    return true;
}

// The raw bits of a binary32 register and back, by the builtin under
// std::bit_cast: <bit> would add half again to what every shard reads.
inline float f32(uint32_t bits) { return __builtin_bit_cast(float, bits); }
inline uint32_t bits(float value) { return __builtin_bit_cast(uint32_t, value); }

// An FPU register held in a host local: a float, so that it stays in a host
// FPU register, converting bit-exactly to and from the raw word the
// translations work with.
struct FloatBits {
    float value;
    FloatBits() = default;
    FloatBits(uint32_t raw) : value(f32(raw)) {}
    FloatBits& operator=(uint32_t raw)
    {
        value = f32(raw);
        return *this;
    }
    operator uint32_t() const { return bits(value); }
};
inline float f32(FloatBits reg) { return reg.value; }

// An FPU local written back on a cold path: as widenHere, the empty asm keeps
// the host compiler from moving the move to an integer register into the loop.
inline uint32_t bitsHere(FloatBits reg)
{
    float value = reg.value;
    __asm__ volatile("" : "+x"(value));
    return bits(value);
}

// PPACB/PPACH/PPACW: the even lanes of low, then those of high.
inline __m128i packEvenBytes(__m128i low, __m128i high)
{
    const __m128i even = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm_unpacklo_epi64(_mm_shuffle_epi8(low, even), _mm_shuffle_epi8(high, even));
}

inline __m128i packEvenHalfwords(__m128i low, __m128i high)
{
    const __m128i even = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm_unpacklo_epi64(_mm_shuffle_epi8(low, even), _mm_shuffle_epi8(high, even));
}

inline __m128i packEvenWords(__m128i low, __m128i high)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
}

// QFSRV: bits sa .. sa + 127 of the 256-bit value high:low.
inline __m128i funnelShiftRight(__m128i high, __m128i low, uint32_t sa)
{
    const uint32_t s = sa & 0x7F;
    if (s == 0)
        return low;
    if ((s & 7) == 0) {
        alignas(16) uint8_t bytes[32];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes + 16), high);
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + s / 8));
    }
    GuestRegister128 l{low}, h{high}, r;
    if (s < 64) {
        r.u64[0] = (l.u64[0] >> s) | (l.u64[1] << (64 - s));
        r.u64[1] = (l.u64[1] >> s) | (h.u64[0] << (64 - s));
    } else {
        const uint32_t t = s - 64;
        r.u64[0] = (l.u64[1] >> t) | (h.u64[0] << (64 - t));
        r.u64[1] = (h.u64[0] >> t) | (h.u64[1] << (64 - t));
    }
    return r.v;
}

// VFTOIn: value * 2^n truncated, saturating at the 32-bit limits.
inline __m128 floatToFixed(__m128 value, int fractionBits)
{
    const __m128 scaled = _mm_mul_ps(value, _mm_set1_ps(float(1 << fractionBits)));
    const __m128i truncated = _mm_cvttps_epi32(scaled);
    const __m128 overflow = _mm_cmpge_ps(scaled, _mm_set1_ps(2147483648.0f));
    return _mm_blendv_ps(_mm_castsi128_ps(truncated), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), overflow);
}

// A load of 1, 2, 4 or 8 bytes: plain RAM inline, anything else through the
// runtime's guarded read of the same width. Loads return the raw value of
// their width; the caller extends it.
template <typename Word, Word (*guardedRead)(PS2Runtime*, uint8_t*, R5900Context*, uint32_t)>
inline Word loadWord(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return guardedRead(runtime, rdram, ctx, address);
    return guest_memory::loadRam<Word>(rdram, address);
}

inline uint8_t load8(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    return loadWord<uint8_t, runtime_entry::guardedRead8>(rdram, ctx, runtime, address);
}

inline uint16_t load16(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    return loadWord<uint16_t, runtime_entry::guardedRead16>(rdram, ctx, runtime, address);
}

inline uint32_t load32(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    return loadWord<uint32_t, runtime_entry::guardedRead32>(rdram, ctx, runtime, address);
}

inline uint64_t load64(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    return loadWord<uint64_t, runtime_entry::guardedRead64>(rdram, ctx, runtime, address);
}

// The address is already 16-byte aligned.
inline __m128i load128(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return runtime_entry::guardedRead128(runtime, rdram, ctx, address);
    return guest_memory::loadRamQuad(rdram, address);
}

// The stores of 1, 2, 4 and 8 bytes, likewise.
template <typename Word, void (*guardedWrite)(PS2Runtime*, uint8_t*, R5900Context*, uint32_t, Word)>
inline void storeWord(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, Word value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return guardedWrite(runtime, rdram, ctx, address, value);
    guest_memory::storeRam<Word>(rdram, address, value);
}

inline void store8(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint8_t value)
{
    storeWord<uint8_t, runtime_entry::guardedWrite8>(rdram, ctx, runtime, address, value);
}

inline void store16(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint16_t value)
{
    storeWord<uint16_t, runtime_entry::guardedWrite16>(rdram, ctx, runtime, address, value);
}

inline void store32(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint32_t value)
{
    storeWord<uint32_t, runtime_entry::guardedWrite32>(rdram, ctx, runtime, address, value);
}

inline void store64(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, uint64_t value)
{
    storeWord<uint64_t, runtime_entry::guardedWrite64>(rdram, ctx, runtime, address, value);
}

// The slow path hands the runtime an aligned copy. It lives out of line so
// that no generated function owns an addressable local, which would keep the
// host compiler from turning its tail calls into jumps.
[[gnu::noinline]] inline void storeQuadSlow(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                            uint32_t address, __m128i value)
{
    alignas(16) uint8_t copy[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(copy), value);
    runtime_entry::guardedWrite128(runtime, rdram, ctx, address, copy);
}

inline void store128(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t address, __m128i value)
{
    if (requiresSlowPath(address)) [[unlikely]]
        return storeQuadSlow(rdram, ctx, runtime, address, value);
    storeQuadWrapped(rdram, address, &value);
}

// The low and high 64 bits of a register, and the quadword made of them: the
// low halves of registers live in host locals, the high halves in the context.
inline uint64_t& upperHalf(R5900Context* ctx, int reg) { return ctx->gpr[reg].u64[1]; }
inline __m128i quad(uint64_t low, uint64_t high) { return _mm_set_epi64x(int64_t(high), int64_t(low)); }
inline uint64_t quadLow(__m128i value) { return uint64_t(_mm_cvtsi128_si64(value)); }
inline uint64_t quadHigh(__m128i value) { return uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(value, value))); }

// The fast path of generated loads and stores: plain RAM at an address
// aligned to the access width, which cannot straddle the end of RAM. Every
// other access takes the out-of-line slow path below.
// One bit test: the address rotated left by 4 has the top nibble in bits 0-3
// and address bits 0-1 in bits 4-5; the table has a bit for each plain-RAM
// nibble with the low bits the width allows.
constexpr uint64_t plainRamTable(uint32_t alignmentMask)
{
    uint64_t table = 0;
    for (uint32_t index = 0; index < 64; ++index)
        if (((guest_memory::kPlainRamTopNibbles >> (index & 15)) & 1u) && ((index >> 4) & alignmentMask) == 0)
            table |= uint64_t(1) << index;
    return table;
}

template <unsigned Bytes>
inline bool plainRam(uint32_t address)
{
    constexpr uint32_t lowBits = Bytes >= 16 ? 0u : (Bytes - 1) & 3u;
    constexpr uint64_t table = plainRamTable(lowBits);
    const uint32_t rotated = (address << 4) | (address >> 28);
    const bool plain = (table >> (rotated & 63u)) & 1u;
    if constexpr (Bytes == 8)
        return plain && (address & 4u) == 0;
    return plain;
}

// The usual case in one test and branch: an aligned kuseg address below the
// end of RAM, which is its own offset into RAM. The rest of plain RAM (the
// kseg0, kseg1 and uncached views) is tested on the cold side.
template <unsigned Bytes>
inline bool directRam(uint32_t address)
{
    constexpr uint32_t lowBits = Bytes >= 16 ? 0u : Bytes - 1;
    return (address & (~guest_memory::kRamMask | lowBits)) == 0;
}

// At a RAM address worked out in 64 bits (from a span known to lie in RAM,
// the host compiler then sees neighbouring accesses as neighbours) or in 32.
template <typename T>
inline T directReadAt(const uint8_t* rdram, int64_t address)
{
    T value;
    std::memcpy(&value, rdram + address, sizeof(T));
    return value;
}

template <typename T>
inline void directWriteAt(uint8_t* rdram, int64_t address, T value)
{
    std::memcpy(rdram + address, &value, sizeof(T));
}

// A word of four side by side (the columns of a loop that run at once).
typedef uint32_t U32x4 __attribute__((vector_size(16)));

inline U32x4 splat(uint32_t value)
{
    return U32x4{value, value, value, value};
}

inline U32x4 directRead4At(const uint8_t* rdram, int64_t address)
{
    return directReadAt<U32x4>(rdram, address);
}

// Four binary32 lanes: the host's packed operations round each lane as its
// scalar one does (unfused, the same control state), so the columns' sums
// stay bit for bit.
typedef float F32x4 __attribute__((vector_size(16)));

inline F32x4 splatBits(uint32_t raw)
{
    const float value = f32(raw);
    return F32x4{value, value, value, value};
}

inline F32x4 directReadFloats4At(const uint8_t* rdram, int64_t address)
{
    return directReadAt<F32x4>(rdram, address);
}

template <typename T>
inline T directRead(const uint8_t* rdram, uint32_t address)
{
    return directReadAt<T>(rdram, address);
}

template <typename T>
inline void directWrite(uint8_t* rdram, uint32_t address, T value)
{
    directWriteAt(rdram, address, value);
}

inline __m128i directRead128(const uint8_t* rdram, uint32_t address)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdram + address));
}

inline void directWrite128(uint8_t* rdram, uint32_t address, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rdram + address), value);
}

inline int64_t smaller(int64_t a, int64_t b) { return a < b ? a : b; }

// The back-edges a countdown covers at Units each, none once it has run
// out. Unsigned, so that it is a shift: the host compiler took the signed
// division in the loop forms' set-up, which it deems cold, for an idiv.
template <uint64_t Units>
inline int64_t backEdgesCovered(int64_t budget)
{
    return budget < 0 ? 0 : int64_t(uint64_t(budget) / Units);
}

// A fill loop's stores at once: count values of T from a RAM address on.
template <typename T>
inline void fillRam(uint8_t* rdram, uint32_t first, uint32_t count, T value)
{
    if constexpr (sizeof(T) == 1) {
        std::memset(rdram + first, value, count);
    } else {
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(rdram + first + size_t(i) * sizeof(T), &value, sizeof(T));
    }
}

template <typename T>
inline T ramRead(const uint8_t* rdram, uint32_t address)
{
    T value;
    std::memcpy(&value, rdram + (address & guest_memory::kRamMask), sizeof(T));
    return value;
}

template <typename T>
inline void ramWrite(uint8_t* rdram, uint32_t address, T value)
{
    std::memcpy(rdram + (address & guest_memory::kRamMask), &value, sizeof(T));
}

inline __m128i ramRead128(const uint8_t* rdram, uint32_t address)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(rdram + (address & guest_memory::kRamMask)));
}

inline void ramWrite128(uint8_t* rdram, uint32_t address, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rdram + (address & guest_memory::kRamMask)), value);
}

// The slow path gets the instruction's pc and, in a delay slot, its branch's
// pc (0 otherwise) as constants. An access that raised an exception leaves
// ctx->pc at the exception vector, and the caller then returns. Unaligned
// plain RAM keeps the wrapped byte-wise access.
inline void enterSlowAccess(R5900Context* ctx, uint32_t pc, uint32_t branchPc)
{
    ctx->pc = pc;
    if (branchPc) {
        ctx->branchPc = branchPc;
        ctx->inDelaySlot = 1;
    }
}

inline void leaveSlowAccess(R5900Context* ctx, uint32_t branchPc)
{
    if (branchPc)
        ctx->inDelaySlot = 0;
}

#define LYR_SLOW_ACCESS(Bits, Type)                                                                       \
    [[gnu::cold, gnu::noinline]] inline Type slowRead##Bits(uint8_t* rdram, R5900Context* ctx,          \
                                                            PS2Runtime* runtime, uint32_t address,      \
                                                            uint32_t pc, uint32_t branchPc)             \
    {                                                                                                   \
        enterSlowAccess(ctx, pc, branchPc);                                                             \
        const Type value = load##Bits(rdram, ctx, runtime, address);                                    \
        leaveSlowAccess(ctx, branchPc);                                                                 \
        return value;                                                                                   \
    }                                                                                                   \
    [[gnu::cold, gnu::noinline]] inline void slowWrite##Bits(uint8_t* rdram, R5900Context* ctx,         \
                                                             PS2Runtime* runtime, uint32_t address,     \
                                                             Type value, uint32_t pc, uint32_t branchPc) \
    {                                                                                                   \
        enterSlowAccess(ctx, pc, branchPc);                                                             \
        store##Bits(rdram, ctx, runtime, address, value);                                               \
        leaveSlowAccess(ctx, branchPc);                                                                 \
    }
LYR_SLOW_ACCESS(8, uint8_t)
LYR_SLOW_ACCESS(16, uint16_t)
LYR_SLOW_ACCESS(32, uint32_t)
LYR_SLOW_ACCESS(64, uint64_t)
LYR_SLOW_ACCESS(128, __m128i)
#undef LYR_SLOW_ACCESS

}  // namespace gen
