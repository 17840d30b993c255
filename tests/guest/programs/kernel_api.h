/* The kernel operations the kernel test program calls; bound by symbol name
   to test stubs that call the kernel directly. */
#ifndef LYRPORT_KERNEL_API_H
#define LYRPORT_KERNEL_API_H

int k_create(void *entry, int priority, void *stack, int stack_size);
int k_start(int id, int argument);
int k_sleep(void);
int k_wakeup(int id);
int k_rotate(int priority);
int k_change_priority(int id, int priority);
void k_record(int event);
int k_mode(void);
void k_stop(void);

#endif
