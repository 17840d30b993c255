/* Guest threads driven through the kernel's own operations (bound as stubs,
   kernel_entries.c). Every step records an event number; the host test
   compares the recorded order with the order the scheduler must produce. */
#include "kernel_api.h"

#define STACK_SIZE 0x2000
static unsigned char stacks[8][STACK_SIZE] __attribute__((aligned(16)));

static int thread_a, thread_b, thread_c, thread_d, thread_deep, thread_spin1, thread_spin2;
static volatile int deep_result;
static volatile int spin_counter;

#define CREATE(fn, prio, slot) k_create((void *)(fn), (prio), stacks[slot], STACK_SIZE)

/* More urgent than main: runs at once when started and when woken. */
static void worker_a(int arg)
{
    k_record(10 + arg);
    k_sleep();
    k_record(12);
}

/* Less urgent than main: runs only when main waits. */
static void worker_b(int arg)
{
    k_record(20 + arg);
    k_wakeup(1);
    k_record(22);
}

/* Equal to main: they take turns only when one gives way. */
static void worker_c(int arg)
{
    k_record(30 + arg);
    k_rotate(0);
    k_record(32);
}

static void worker_d(int arg)
{
    k_record(40 + arg);
    k_rotate(0);
    k_record(42);
}

/* Recursion whose every frame keeps values in saved registers and on the
   stack; the thread sleeps at the bottom, deep inside nested guest calls. */
static int __attribute__((noinline)) deep(int n, int acc)
{
    volatile int local[4];
    local[0] = acc ^ n;
    local[1] = n * 7;
    local[2] = acc + 3;
    local[3] = n;
    if (n == 0) {
        k_record(50);
        k_sleep();
        k_record(51);
        return acc;
    }
    const int below = deep(n - 1, acc * 3 + n);
    return below + local[0] - local[1] + local[2] * local[3];
}

static void worker_deep(int arg)
{
    deep_result = deep(arg, 1);
    k_record(52);
}

/* Two equal threads that never give way: only the end of a time slice
   switches them. */
static void spinner(int arg)
{
    for (;;) {
        for (int i = 0; i < 64; ++i)
            spin_counter += i;
        k_record(arg);
    }
}

int kernel_scenario(void)
{
    k_record(100);
    k_change_priority(0, 10);
    thread_a = CREATE(worker_a, 5, 0);
    thread_b = CREATE(worker_b, 20, 1);
    thread_c = CREATE(worker_c, 10, 2);
    thread_d = CREATE(worker_d, 10, 3);
    thread_deep = CREATE(worker_deep, 5, 4);

    k_start(thread_b, 1);     /* less urgent: main goes on */
    k_record(101);
    k_start(thread_a, 1);     /* more urgent: runs until it sleeps */
    k_record(102);
    k_wakeup(thread_a);       /* runs to its end at once */
    k_record(103);

    k_start(thread_c, 1);
    k_start(thread_d, 1);
    k_record(104);
    k_rotate(0);              /* behind C and D */
    k_record(105);
    k_rotate(0);
    k_record(106);

    k_start(thread_deep, 12); /* sleeps 13 calls deep */
    k_record(107);
    k_wakeup(thread_deep);
    k_record(108);

    k_sleep();                /* only B is left to run; it wakes main */
    k_record(109);
    return deep_result;
}

int spin_scenario(void)
{
    k_change_priority(0, 30);
    thread_spin1 = CREATE(spinner, 30, 5);
    thread_spin2 = CREATE(spinner, 30, 6);
    k_start(thread_spin1, 1);
    k_start(thread_spin2, 2);
    k_sleep();                /* never woken: the spinners share the processor */
    return 0;
}

int main(void)
{
    int result = k_mode() == 0 ? kernel_scenario() : spin_scenario();
    k_record(result);
    k_stop();
    return result;
}
