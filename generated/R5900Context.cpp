/*
 * Zeroes the context first, then sets its nonzero reset values.
 */
#include "R5900Context.h"

#include <cstring>

void resetR5900Context(R5900Context& ctx)
{
    std::memset(&ctx, 0, sizeof(ctx));
    ctx.vf[0].f[3] = 1.0f;
    ctx.q = 1.0f;
    for (float& lane : ctx.vuUnitVector.f)
        lane = 1.0f;
    ctx.random = 47;
    // Sets statusEie (bit 16) and bit 0.
    ctx.status = 0x10001;
    ctx.prid = 0x2E20;
}
