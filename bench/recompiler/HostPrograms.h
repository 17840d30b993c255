// The host builds of the benchmarked guest programs (HostPrograms.cpp).
#pragma once

namespace host_compute {
int compute_all(int seed);
}  // namespace host_compute

namespace host_memory {
int widths_fold(int seed);
int packed_work(int seed);
int callbacks(int seed);
}  // namespace host_memory

namespace host_kernels {
int sort_kernel(int seed);
int branch_kernel(int seed);
int recursion_kernel(int seed);
unsigned wide_kernel(int seed);
unsigned float_kernel(int seed);
}  // namespace host_kernels
