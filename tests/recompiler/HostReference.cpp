// The guest programs built for the host: the reference results of the
// recompiled code. Each source lives in its own namespace.
#include "HostReference.h"

namespace host_integer {
#define main program_main
#include "recomp_integer.c"
#undef main
}  // namespace host_integer

namespace host_memory {
#define main program_main
#include "recomp_memory.c"
#undef main
}  // namespace host_memory

namespace host_float {
#define main program_main
#include "recomp_float.c"
#undef main
}  // namespace host_float

namespace host_kernels {
#define main program_main
#include "recomp_kernels.c"
#undef main
}  // namespace host_kernels

namespace host_compute {
#define main program_main
#include "recomp_compute.c"
#undef main
}  // namespace host_compute
