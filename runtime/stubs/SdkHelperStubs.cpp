// Small C-library and SDK helpers that the game links beside its larger
// libraries: fixed answers, a record clear, 64-bit division, single-byte
// mbtowc, memchr and the float reduction by pi/2.
#include "GuestMemory.h"
#include "StubAbi.h"
#include "Stubs.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace ps2_stubs {

namespace {

using stub_abi::argument;
using stub_abi::setResult;

constexpr uint32_t kGuestRecordBytes = 128;
constexpr int kF12 = 12;

}  // namespace

void emptyStub(uint8_t*, R5900Context*, PS2Runtime*) {}

void returnOneStub(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setResult(ctx, 1);
}

void clearGuestRecord128(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    // The record's address is the second argument; the first is not read.
    uint8_t* record = resolveGuestBytes(rdram, argument(ctx, 1), kGuestRecordBytes);
    if (!record)
        return setResult(ctx, -1);
    std::memset(record, 0, kGuestRecordBytes);
    setResult(ctx, 0);
}

void divideSigned64(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    // Both operands are read as full 64-bit values from the low halves of their registers.
    const int64_t dividend = ctx->gpr[guest_reg::a0].s64[0], divisor = ctx->gpr[guest_reg::a1].s64[0];
    int64_t quotient = 0;
    // A divisor of -1 is handled apart because the minimum int64 divided by -1 overflows, which is
    // undefined in C++; the result stays the minimum. A divisor of 0 gives 0 instead of a host
    // fault.
    if (divisor == -1)
        quotient = dividend == std::numeric_limits<int64_t>::min() ? dividend : -dividend;
    else if (divisor != 0)
        quotient = dividend / divisor;
    setResult(ctx, quotient);
    // v1 receives the quotient's upper 32 bits, sign-extended: 0x100000002 gives 1, and -3 gives
    // -1.
    ctx->gpr[guest_reg::v1].s64[0] = int32_t(uint64_t(quotient) >> 32);
    ctx->gpr[guest_reg::v1].u64[1] = 0;
}

void mbtowc(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t wide = argument(ctx, 1), source = argument(ctx, 2);
    const int32_t count = int32_t(argument(ctx, 3));
    // A null source asks whether the encoding has shift states, and 0 says it has none. The count
    // is signed, so a negative one ends here too.
    if (source == 0 || count <= 0)
        return setResult(ctx, 0);
    const uint8_t* byte = resolveGuestBytes(rdram, source, 1);
    if (!byte)
        return setResult(ctx, -1);
    // The wide character is optional: with a null or unresolved address the byte is still examined
    // and the result returned.
    if (wide != 0) {
        if (uint8_t* word = resolveGuestBytes(rdram, wide, 4)) {
            // The byte is widened without sign, so 0xE9 is stored as 0x000000E9.
            const uint32_t value = *byte;
            std::memcpy(word, &value, 4);
        }
    }
    setResult(ctx, *byte != 0 ? 1 : 0);
}

void memchr(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const uint32_t address = argument(ctx, 0), count = argument(ctx, 2);
    const GuestSpan span = resolveGuestSpan(rdram, address);
    if (!span || span.unmapped || count == 0)
        return setResult(ctx, 0);
    // Bounded by the span as well as the count, so the host search cannot run past the mapped
    // bytes.
    const uint32_t scan = count < span.size ? count : span.size;
    const void* found = std::memchr(span.data, int(argument(ctx, 1) & 0xFF), scan);
    if (!found)
        return setResult(ctx, 0);
    // The host match is turned back into a guest address through its offset: a hit 5 bytes into
    // 0x00100000 returns 0x00100005.
    setResult(ctx, int32_t(address + uint32_t(static_cast<const uint8_t*>(found) - span.data)));
}

void remPio2f(uint8_t* rdram, R5900Context* ctx, PS2Runtime*)
{
    const float x = std::bit_cast<float>(ctx->fpr[kF12]);
    // n is the multiple of pi/2 nearest to x: for x = 2.0, 4 / pi is about 1.27, so n is 1 and the
    // remainder is about 0.4292.
    const double n = std::nearbyint(double(x) * 2.0 / std::numbers::pi);
    if (uint8_t* out = resolveGuestBytes(rdram, argument(ctx, 0), 8)) {
        // Subtracted in double, because x and n * pi/2 can be nearly equal and float would lose
        // most of the remainder's digits.
        const float rest = float(double(x) - n * (std::numbers::pi / 2.0));
        const uint32_t bits = std::bit_cast<uint32_t>(rest), zero = 0;
        std::memcpy(out, &bits, 4);
        // The second float of the pair is a zero tail; the first holds the whole remainder.
        std::memcpy(out + 4, &zero, 4);
    }
    // A huge, infinite or NaN argument has no 32-bit quadrant count: the
    // count saturates (NaN gives 0) instead of an undefined conversion.
    const int32_t quadrants = std::isnan(n)            ? 0
                              : n >= double(INT32_MAX) ? INT32_MAX
                              : n <= double(INT32_MIN) ? INT32_MIN
                                                       : int32_t(n);
    setResult(ctx, quadrants);
}

// The game's name for the store-image record set-up.
void sceGsSetDefLoadImage(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime)
{
    sceGsSetDefStoreImage(rdram, ctx, runtime);
}

}  // namespace ps2_stubs
