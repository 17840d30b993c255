/* Guest entries of the kernel test operations: bound to host stubs by symbol
   name, so these bodies never run. Kept apart from the callers so that the
   compiler cannot drop calls to bodies that do nothing. */
#include "kernel_api.h"

#define ENTRY __attribute__((noinline, used))

ENTRY int k_create(void *entry, int priority, void *stack, int stack_size)
{
    (void)entry; (void)priority; (void)stack; (void)stack_size;
    return -1;
}
ENTRY int k_start(int id, int argument) { (void)id; (void)argument; return -1; }
ENTRY int k_sleep(void) { return -1; }
ENTRY int k_wakeup(int id) { (void)id; return -1; }
ENTRY int k_rotate(int priority) { (void)priority; return -1; }
ENTRY int k_change_priority(int id, int priority) { (void)id; (void)priority; return -1; }
ENTRY void k_record(int event) { (void)event; }
ENTRY int k_mode(void) { return -1; }
ENTRY void k_stop(void) {}
