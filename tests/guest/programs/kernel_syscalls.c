/* The console kernel's system calls made through the guest-side kernel
   library (tests/guest/sdk): threads, semaphores, event flags, interrupt and
   DMA handlers, alarms, the V-sync words and installed system-call handlers.
   Every step records an event; the host test compares the recorded order with
   the order the console kernel produces. */
#include "kernel.h"
#include "kernel_syscalls_api.h"

#define STACK_SIZE 0x2000
static unsigned char stacks[2][STACK_SIZE] __attribute__((aligned(16)));

/* Main runs less urgent than the threads it starts, so every wake-up of one of
   them takes the processor at once. */
enum { MAIN_PRIORITY = 30, WORKER_PRIORITY = 20 };

static int spawn(void (*entry)(void *), int slot)
{
    struct ThreadParam param = {0};
    param.entry = entry;
    param.stack = stacks[slot];
    param.stackSize = STACK_SIZE;
    param.initPriority = WORKER_PRIORITY;
    return CreateThread(&param);
}

/* ---- semaphores ---- */

static volatile int semaphoreToWaitOn;

static void semaphore_waiter(void *argument)
{
    const int tag = (int)argument;
    ks_record(tag);
    ks_record(WaitSema(semaphoreToWaitOn));
    ks_record(tag + 1);
}

static void scenario_semaphores(void)
{
    struct SemaParam param = {0};
    ks_record(CreateSema(&param)); /* a maximum of 0 is refused */
    param.maxCount = 2;
    const int s = CreateSema(&param);
    ks_record(s);
    ks_record(PollSema(s));

    semaphoreToWaitOn = s;
    const int a = spawn(semaphore_waiter, 0);
    const int b = spawn(semaphore_waiter, 1);
    StartThread(a, (void *)100);
    StartThread(b, (void *)200);

    struct ThreadStatus thread;
    ReferThreadStatus(a, &thread);
    ks_record(thread.status);
    ks_record(thread.waitType);
    ks_record(thread.waitId);
    struct SemaParam status;
    ReferSemaStatus(s, &status);
    ks_record(status.numWaitThreads);

    /* Each signal hands the semaphore to the first waiter, which runs at once. */
    ks_record(1);
    ks_record(SignalSema(s));
    ks_record(2);
    ks_record(SignalSema(s));
    ks_record(SignalSema(s));
    ks_record(SignalSema(s));
    ks_record(SignalSema(s)); /* at its maximum */
    ks_record(PollSema(s));

    /* Deleting a semaphore releases every waiter with the deletion result. */
    param.maxCount = 1;
    const int s2 = CreateSema(&param);
    ks_record(s2);
    semaphoreToWaitOn = s2;
    StartThread(a, (void *)300);
    StartThread(b, (void *)400);
    ks_record(DeleteSema(s2));
    ks_record(ReferSemaStatus(s2, &status));

    ks_record(ReferThreadStatus(a, &thread) == 0 ? thread.status : -1);
    ks_record(ReferThreadStatus(0, &thread) == 0 ? thread.status : -1);
    ks_record(DeleteThread(a));
    ks_record(DeleteThread(b));
}

/* ---- event flags ---- */

struct FlagWaiter {
    int tag;
    int flag;
    unsigned bits;
    int mode;
    unsigned result;
};
static struct FlagWaiter waiters[2];

static void flag_waiter(void *argument)
{
    struct FlagWaiter *w = argument;
    ks_record(w->tag);
    const int r = WaitEventFlag(w->flag, w->bits, w->mode, &w->result);
    ks_record(w->tag + 1);
    ks_record(r);
    ks_record((int)w->result);
}

static unsigned current_bits(int flag)
{
    struct EventFlagStatus status;
    ReferEventFlagStatus(flag, &status);
    return status.currentPattern;
}

static void scenario_event_flags(void)
{
    struct EventFlagParam multi = {EA_MULTI, 0, 0};
    const int f = CreateEventFlag(&multi);
    ks_record(f);
    const int a = spawn(flag_waiter, 0);
    const int b = spawn(flag_waiter, 1);
    waiters[0] = (struct FlagWaiter){100, f, 0x3, WEF_AND | WEF_CLEAR, 0};
    waiters[1] = (struct FlagWaiter){200, f, 0x1, WEF_OR, 0};
    StartThread(a, &waiters[0]);
    StartThread(b, &waiters[1]);

    ks_record(SetEventFlag(f, 0x1)); /* releases the OR waiter only */
    struct EventFlagStatus status;
    ReferEventFlagStatus(f, &status);
    ks_record((int)status.currentPattern);
    ks_record(status.numWaitThreads);
    ks_record(SetEventFlag(f, 0x2)); /* the AND waiter, which clears its bits */
    ks_record((int)current_bits(f));

    unsigned result = 0;
    SetEventFlag(f, 0x5);
    ks_record(WaitEventFlag(f, 0x4, WEF_OR | WEF_CLEAR_ALL, &result));
    ks_record((int)result);
    ks_record((int)current_bits(f));

    result = 0xAAAA;
    ks_record(PollEventFlag(f, 0x1, WEF_AND, &result));
    ks_record((int)result);
    ks_record(PollEventFlag(f, 0, WEF_AND, &result));
    ks_record(WaitEventFlag(f, 0x1, 0x02, &result));

    SetEventFlag(f, 0x3);
    ks_record(ClearEventFlag(f, 0xFFFFFFFE));
    ks_record((int)current_bits(f));
    ks_record(PollEventFlag(f, 0x3, WEF_OR | WEF_CLEAR, &result));
    ks_record((int)result);

    /* A flag without EA_MULTI takes one waiter; deleting it releases that one. */
    struct EventFlagParam single = {EA_SINGLE, 0, 0};
    const int g = CreateEventFlag(&single);
    ks_record(g);
    waiters[0] = (struct FlagWaiter){300, g, 0x8, WEF_AND, 0};
    StartThread(a, &waiters[0]);
    ks_record(WaitEventFlag(g, 0x1, WEF_OR, 0));
    ks_record(DeleteEventFlag(g));
    ks_record(SetEventFlag(g, 0x1));
}

/* ---- interrupt and DMA handlers, alarms, V-sync words ---- */

static int wakeSema;
static volatile int vsyncFlag;
static volatile unsigned long long vsyncCounter;

static int vblank_handler(int cause, void *argument)
{
    ks_record((int)argument * 10 + cause);
    if ((int)argument == 1)
        iSignalSema(wakeSema);
    return 0;
}

static void alarm_handler(int id, unsigned short ticks, void *argument)
{
    ks_record(1000 + (int)argument);
    ks_record(id);
    ks_record(ticks);
    iSignalSema(wakeSema);
}

static int dma_handler(int channel, void *argument)
{
    ks_record(2000 + channel);
    ks_record((int)argument);
    iSignalSema(wakeSema);
    return 0;
}

static void scenario_interrupts(void)
{
    struct SemaParam param = {0};
    param.maxCount = 100;
    wakeSema = CreateSema(&param);
    ks_record(SetVSyncFlag(&vsyncFlag, &vsyncCounter));

    /* Handlers added at the head run first, the latest first. */
    const int hA = AddIntcHandler(INTC_VBLANK_START, vblank_handler, 1, (void *)1);
    const int hB = AddIntcHandler(INTC_VBLANK_START, vblank_handler, 0, (void *)2);
    const int hC = AddIntcHandler(INTC_VBLANK_START, vblank_handler, 1, (void *)3);
    const int hD = AddIntcHandler(INTC_VBLANK_START, vblank_handler, 0, (void *)4);
    WaitSema(wakeSema);
    ks_record(vsyncFlag);
    ks_record((int)vsyncCounter);

    /* The flag word is written once per arming; the counter at every V-blank. */
    vsyncFlag = 0;
    WaitSema(wakeSema);
    ks_record(vsyncFlag);
    ks_record((int)vsyncCounter);

    /* Masked, the V-blank handlers stay silent while an alarm wakes main. */
    DisableIntc(INTC_VBLANK_START);
    ks_record(SetAlarm(20, alarm_handler, (void *)1));
    WaitSema(wakeSema);
    EnableIntc(INTC_VBLANK_START);
    DisableIntcHandler(INTC_VBLANK_START, hB);
    RemoveIntcHandler(INTC_VBLANK_END, hA); /* another cause: stays */
    WaitSema(wakeSema);
    ks_record(-1);
    RemoveIntcHandler(INTC_VBLANK_START, hA);
    RemoveIntcHandler(INTC_VBLANK_START, hB);
    RemoveIntcHandler(INTC_VBLANK_START, hC);
    RemoveIntcHandler(INTC_VBLANK_START, hD);

    /* Only the low 16 bits of the ticks count. */
    ks_record(KernelCall(0x18, 0x10005, (int)alarm_handler, 2));
    const int released = SetAlarm(2, alarm_handler, (void *)3);
    ks_record(ReleaseAlarm(released));
    ks_record(ReleaseAlarm(released));
    ks_record(SetAlarm(5, alarm_handler, (void *)4));
    WaitSema(wakeSema);
    WaitSema(wakeSema);
    ks_record(SetAlarm(5, (AlarmHandler)0, 0));

    /* DMA completion: channel 5 obeys its mask bit, channel 40 has none. */
    AddDmacHandler(DMAC_SIF0, dma_handler, 0, (void *)77);
    AddDmacHandler(40, dma_handler, 0, (void *)88);
    ks_dma_complete(DMAC_SIF0);
    WaitSema(wakeSema);
    ks_record(3001);
    DisableDmac(DMAC_SIF0);
    ks_dma_complete(DMAC_SIF0);
    ks_dma_complete(40);
    WaitSema(wakeSema);
    ks_record(3002);

    /* The GS library's V-sync wait: exactly one V-blank later, answering 1. */
    const unsigned long long before = vsyncCounter;
    ks_record(ks_gs_sync_v());
    ks_record((int)(vsyncCounter - before));
}

/* ---- installed system-call handlers ---- */

static int heap_end_override(int a, int b, int c)
{
    ks_record(500);
    ks_record(a);
    ks_record(b);
    ks_record(c);
    /* Its own number, from inside the handler, reaches the built-in call. */
    const int inner = KernelCall(0x3E, 0, 0, 0);
    ks_record(inner);
    return inner + a;
}

static void scenario_overrides(void)
{
    ks_record(SetSyscall(0x3E, heap_end_override));
    ks_record(ReadSyscallVector(0x3E) == (int)heap_end_override);
    ks_record(KernelCall(0x3E, 7, 8, 9));
    ks_record(GetThreadId());
    SetSyscall(0x3E, 0);
    ks_record(ReadSyscallVector(0x3E));
    ks_record(KernelCall(0x3E, 7, 8, 9));
    SetSyscall(0x3E, (void *)0x100); /* no code there */
    ks_record(KernelCall(0x3E, 0, 0, 0));
    SetSyscall(0x3E, 0);
    ks_record(KernelCall(0x2A, 1, 2, 3));
}

int main(void)
{
    ChangeThreadPriority(0, MAIN_PRIORITY);
    switch (ks_scenario()) {
    case 0: scenario_semaphores(); break;
    case 1: scenario_event_flags(); break;
    case 2: scenario_interrupts(); break;
    case 3: scenario_overrides(); break;
    default: ks_record(-9999); break;
    }
    ks_stop();
    return 0;
}
