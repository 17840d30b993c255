// Host builds of the benchmarked guest programs, each in its own namespace
// (declared with the test programs' host builds).
#include "HostReference.h"

namespace host_compute {
#define main program_main
#include "recomp_compute.c"
#undef main
}  // namespace host_compute

namespace host_memory {
#define main program_main
#include "recomp_memory.c"
#undef main
}  // namespace host_memory

namespace host_kernels {
#define main program_main
#include "recomp_kernels.c"
#undef main
}  // namespace host_kernels
