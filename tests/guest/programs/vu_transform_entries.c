/* Guest entries of the VU transform test program's host side: bound to test
   stubs by symbol name, so these bodies never run. */
#include "vu_transform_api.h"

#define ENTRY __attribute__((noinline, used))

ENTRY void vt_enable_dstop(void) {}
ENTRY void vt_record_vpu_stat(void) {}
