// A hand-written lower bound for the recompiled Recursion kernel.
#pragma once

#include <cstdint>

namespace recursion_floor {

// fib(n) as the guest's code computes it, over a guest RAM of 64 MiB at
// ram, charging the countdown in budget.
int32_t run(uint8_t* ram, int64_t& budget, int32_t n);

}  // namespace recursion_floor
