// The C library's single-precision math helpers and rand. They read $f12/$f13
// and write only $f0.
#include "StubAbi.h"
#include "Stubs.h"

#include <bit>
#include <cmath>
#include <cstdlib>

namespace ps2_stubs {

namespace {

constexpr int kF0 = 0, kF12 = 12, kF13 = 13;
constexpr int kRandMask = 0x7FFF;  // the console library's RAND_MAX

float fpr(const R5900Context* ctx, int index)
{
    return std::bit_cast<float>(ctx->fpr[index]);
}

void setF0(R5900Context* ctx, float value)
{
    ctx->fpr[kF0] = std::bit_cast<uint32_t>(value);
}

}  // namespace

void sqrtf(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setF0(ctx, std::sqrt(fpr(ctx, kF12)));
}

// The game's sinf takes a split argument (value and its tail) and a flag that
// says whether the tail is to be used.
void sinf(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    const float x = stub_abi::argument(ctx, 0) != 0 ? fpr(ctx, kF12) + fpr(ctx, kF13) : fpr(ctx, kF12);
    setF0(ctx, std::sin(x));
}

void cosf(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    setF0(ctx, std::cos(fpr(ctx, kF12) + fpr(ctx, kF13)));
}

void rand(uint8_t*, R5900Context* ctx, PS2Runtime*)
{
    stub_abi::setResult(ctx, std::rand() & kRandMask);
}

}  // namespace ps2_stubs
