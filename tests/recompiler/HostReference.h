// Host builds of the guest test programs (see HostReference.cpp).
#pragma once

namespace host_integer {
// Parameter types here must match the C source. HostReference.cpp compiles that source as C++, so
// a function defined with other parameter types would be a separate overload, and a test calling
// the declared one would fail to link.
typedef int s32;
typedef unsigned int u32;
s32 fib(s32 n);
s32 sum_loop(s32 n);
s32 dispatch_switch(s32 selector, s32 value);
s32 dispatch_offset(s32 selector, s32 value);
s32 mix64_fold(s32 a, s32 b);
s32 div_mix(s32 a, s32 b);
u32 udiv_mix(u32 a, u32 b);
s32 div64_fold(s32 a, s32 b);
s32 collatz_steps(u32 n);
s32 call_many(s32 seed);
s32 bits64(s32 a, s32 b);
s32 array_work(s32 n);
s32 early_way_out_calls(s32 seed);
s32 stair_mix(s32 n, s32 salt);
s32 strided_stores(s32 seed);
s32 integer_straight_loops(s32 seed);
s32 integer_column_loops(s32 seed);
s32 bounded_walks(s32 seed);
s32 program_main(void);
}  // namespace host_integer

namespace host_memory {
int widths_fold(int seed);
int quad_work(int seed);
int packed_work(int seed);
int callbacks(int seed);
int scratchpad_work(int seed);
int io_register(int value);
// The source's main, renamed by a macro while HostReference.cpp includes it. The guest ELF keeps
// the symbol main, so tests run main there and compare with this.
int program_main(void);
}  // namespace host_memory

namespace host_float {
unsigned polynomial(int seed);
unsigned dot_products(int seed);
unsigned strided_loops(int seed);
unsigned column_loops(int seed);
unsigned column_edges(int seed);
unsigned filled_tables(int seed);
unsigned newton_sqrt(int seed);
int conversions(int seed);
int compares(int seed);
unsigned sign_ops(int seed);
unsigned tiny_and_huge(int seed);
int program_main(void);
}  // namespace host_float

namespace host_kernels {
int sort_kernel(int seed);
int branch_kernel(int seed);
int recursion_kernel(int seed);
// The kernel test casts signed and unsigned results alike to uint32_t, comparing only the low 32
// bits of $v0.
unsigned wide_kernel(int seed);
unsigned float_kernel(int seed);
}  // namespace host_kernels

namespace host_compute {
int compute_all(int seed);
}  // namespace host_compute
