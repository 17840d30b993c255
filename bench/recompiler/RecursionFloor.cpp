// The least any translation of the guest's fib must do, written by hand: the
// guest compiler's code (fib turned into a loop over fib(n-1), fib(n-3), ...
// with one call site, five saves and five restores on the guest stack), its
// registers in host locals across the whole recursion, no context, no pc
// tests, no resume labels, no host frame beyond what the host compiler
// makes of it. What stays is guest-visible: the frame's saves in
// guest RAM (each address through the RAM window's mask) and the countdown,
// 8 units at each call and 32 at each taken back-edge. The restores are
// forwarded from the values saved, as a translation that proved the callees
// leave the frame alone could do. The time of this against the host build is
// a floor for the recompiled kernel's ratio.
#include "RecursionFloor.h"

#include "GuestMemoryMap.h"

#include <cstring>

namespace recursion_floor {
namespace {

inline void store64(uint8_t* ram, uint32_t address, uint64_t value)
{
    std::memcpy(ram + (address & guest_memory::kRamMask), &value, sizeof value);
}

[[gnu::noinline, gnu::cold]] int64_t refill(int64_t budget)
{
    return budget + 0x10000;
}

struct Result {
    int64_t v0;
    int64_t budget;
};

// The saves of the caller's $s0-$s3 and $ra, which the callee's first words
// make, are made by the caller, which holds those values: the callee then
// takes only $sp, $a0 and the countdown, and hands back $v0 and the
// countdown, all in host registers.
inline void saveFrame(uint8_t* __restrict ram, uint32_t sp, uint64_t s0, uint64_t s1, uint64_t s2, uint64_t s3,
                      uint32_t ra)
{
    store64(ram, sp + 24, s3);
    store64(ram, sp + 16, s2);
    store64(ram, sp + 8, s1);
    store64(ram, sp + 0, s0);
    store64(ram, sp + 32, ra);
}

// Entered past the base case with the frame at sp saved.
[[gnu::noinline]] Result fib(uint8_t* __restrict ram, uint32_t sp, int32_t a0, int64_t budget)
{
    const int32_t n3 = a0 - 2;
    const int32_t stop = (a0 - 3) - (n3 & -2);
    int32_t next = a0 - 1;
    int32_t sum = 0;
    for (;;) {
        if ((budget -= 8) < 0) [[unlikely]]
            budget = refill(budget);
        // The early way out runs in the caller, as it does recompiled.
        int32_t v0 = next;
        if (next >= 2) {
            saveFrame(ram, sp - 40, uint64_t(int64_t(sum)), uint64_t(int64_t(next)), uint64_t(int64_t(stop)),
                      uint64_t(int64_t(n3)), 0x1004f8u);
            const Result r = fib(ram, sp - 40, next, budget);
            v0 = int32_t(r.v0);
            budget = r.budget;
        }
        next -= 2;
        sum += v0;
        if (next == stop)
            break;
        if ((budget -= 32) < 0) [[unlikely]]
            budget = refill(budget);
    }
    return {(n3 & 1) + sum, budget};
}

}  // namespace

int32_t run(uint8_t* ram, int64_t& budget, int32_t n)
{
    if (n < 2)
        return n;
    saveFrame(ram, 0x1F0000u - 40, 0, 0, 0, 0, 0x100538u);
    const Result r = fib(ram, 0x1F0000u - 40, n, budget);
    budget = r.budget;
    return int32_t(r.v0);
}

}  // namespace recursion_floor
