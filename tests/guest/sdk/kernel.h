/* The guest-side kernel library: the console kernel's records and system
   calls, each a SYSCALL wrapper with the console's number (kernel_calls.S). */
#ifndef LYRPORT_GUEST_KERNEL_H
#define LYRPORT_GUEST_KERNEL_H

/* The console's records hold 32-bit addresses, as its compiler's pointers are. */
_Static_assert(sizeof(void *) == 4, "build guest programs of the kernel library with -mlong32");

/* ThreadParam, read by CreateThread. */
struct ThreadParam {
    /* The order and width of these words are the interface: with 4-byte pointers and ints there is
       no padding, nine words make 36 bytes, and a field moved or widened shifts all that follow
       it. */
    int status;
    void (*entry)(void *argument);
    void *stack;
    int stackSize;
    void *gpReg;
    int initPriority;
    int currentPriority;
    unsigned attr;
    unsigned option;
};

/* The thread status record of ReferThreadStatus. */
struct ThreadStatus {
    /* The first nine words repeat ThreadParam field for field. The wait and wakeup words follow
       from offset 36, so a caller must provide 48 bytes for the call to fill. */
    int status;
    void (*entry)(void *argument);
    void *stack;
    int stackSize;
    void *gpReg;
    int initPriority;
    int currentPriority;
    unsigned attr;
    unsigned option;
    int waitType;
    int waitId;
    int wakeupCount;
};

/* The states are bits, and THS_WAITSUSPEND is THS_WAIT | THS_SUSPEND (0x04 | 0x08 = 0x0C). Testing
   status & THS_WAIT therefore also finds a waiting thread that is suspended, while status ==
   THS_WAIT misses it. */
enum {
    THS_RUN = 0x01,
    THS_READY = 0x02,
    THS_WAIT = 0x04,
    THS_SUSPEND = 0x08,
    THS_WAITSUSPEND = 0x0C,
    THS_DORMANT = 0x10,
};

/* SemaParam for CreateSema and the status record of ReferSemaStatus. */
struct SemaParam {
    /* maxCount stands before initCount, so a positional initializer that swaps them still
       compiles; designated initializers avoid that. */
    int count;
    int maxCount;
    int initCount;
    int numWaitThreads;
    unsigned attr;
    unsigned option;
};

/* EventFlagParam for CreateEventFlag. */
struct EventFlagParam {
    unsigned attr;
    unsigned option;
    unsigned initPattern;
};

/* The status record of ReferEventFlagStatus. */
struct EventFlagStatus {
    unsigned attr;
    unsigned option;
    unsigned initPattern;
    unsigned currentPattern;
    int numWaitThreads;
    int reserved[2];
};

/* The EA_ values go in attr at creation, the WEF_ values in the mode of a wait or poll. EA_SINGLE
   and WEF_AND are zero, so no mask can detect them: they are the absence of EA_MULTI and WEF_OR.
   The clear bits combine with either wait, as in WEF_OR | WEF_CLEAR = 0x11. */
enum {
    EA_SINGLE = 0x00,
    EA_MULTI = 0x02,
    WEF_AND = 0x00,
    WEF_OR = 0x01,
    WEF_CLEAR = 0x10,
    WEF_CLEAR_ALL = 0x20,
};

/* INTC causes and DMAC channels used by the programs. */
enum {
    INTC_VBLANK_START = 2,
    INTC_VBLANK_END = 3,
    DMAC_SIF0 = 5,
};

/* Kernel results. */
enum {
    /* Each entry needs its explicit value: an enumerator without one takes the previous plus one,
       which would give -418 after KE_SEMA_ZERO, not -420. */
    KE_ILLEGAL_MODE = -405,
    KE_UNKNOWN_SEMID = -408,
    KE_UNKNOWN_EVFID = -409,
    KE_SEMA_ZERO = -419,
    KE_SEMA_OVF = -420,
    KE_EVF_COND = -421,
    KE_EVF_MULTI = -422,
    KE_EVF_ILPAT = -423,
    KE_WAIT_DELETE = -425,
};

typedef int (*InterruptHandler)(int cause, void *argument);
typedef void (*AlarmHandler)(int id, unsigned short ticks, void *argument);

/* noreturn lets the compiler drop whatever follows a call, so a wrapper that came back would run
   on into unrelated code. */
void Exit(int code) __attribute__((noreturn));
int GsSetCrt(int interlaced, int videoMode, int frameMode);

int AddIntcHandler(int cause, InterruptHandler handler, int atEnd, void *argument);
int RemoveIntcHandler(int cause, int id);
int AddDmacHandler(int channel, InterruptHandler handler, int atEnd, void *argument);
int RemoveDmacHandler(int channel, int id);
int EnableIntc(int cause);
int DisableIntc(int cause);
int EnableDmac(int channel);
int DisableDmac(int channel);
int EnableIntcHandler(int cause, int id);
int DisableIntcHandler(int cause, int id);
int EnableDmacHandler(int channel, int id);
int DisableDmacHandler(int channel, int id);

/* ticks holds 16 bits, so a longer delay is cut without an error: 65536 arrives as 0. Longer waits
   have to be built from several alarms. */
int SetAlarm(unsigned short ticks, AlarmHandler handler, void *argument);
int ReleaseAlarm(int id);
/* The i forms here and below are for interrupt and alarm handlers, which must not use the plain
   calls that may switch threads. */
int iSetAlarm(unsigned short ticks, AlarmHandler handler, void *argument);
int iReleaseAlarm(int id);

int CreateThread(struct ThreadParam *param);
int DeleteThread(int id);
int StartThread(int id, void *argument);
void ExitThread(void) __attribute__((noreturn));
void ExitDeleteThread(void) __attribute__((noreturn));
int TerminateThread(int id);
int ChangeThreadPriority(int id, int priority);
int RotateThreadReadyQueue(int priority);
int ReleaseWaitThread(int id);
int GetThreadId(void);
int ReferThreadStatus(int id, struct ThreadStatus *status);
int SleepThread(void);
int WakeupThread(int id);
int iWakeupThread(int id);
int CancelWakeupThread(int id);
int SuspendThread(int id);
int ResumeThread(int id);

void *SetupThread(void *gp, void *stack, int stackSize, void *args, void (*root)(void));
void *SetupHeap(void *heap, int size);
void *EndOfHeap(void);

int CreateSema(struct SemaParam *param);
int DeleteSema(int id);
int iDeleteSema(int id);
int SignalSema(int id);
int iSignalSema(int id);
int WaitSema(int id);
int PollSema(int id);
int iPollSema(int id);
int ReferSemaStatus(int id, struct SemaParam *status);

int CreateEventFlag(struct EventFlagParam *param);
int DeleteEventFlag(int id);
int SetEventFlag(int id, unsigned bits);
int iSetEventFlag(int id, unsigned bits);
/* keep is a mask of the bits that survive, not of those to clear: to drop bit 0x2 pass ~0x2u,
   since passing 0x2 clears all the others. */
int ClearEventFlag(int id, unsigned keep);
int WaitEventFlag(int id, unsigned bits, int mode, unsigned *result);
int PollEventFlag(int id, unsigned bits, int mode, unsigned *result);
int ReferEventFlagStatus(int id, struct EventFlagStatus *status);

int SetOsdConfigParam(void *word);
int GetOsdConfigParam(void *word);
int GsGetIMR(void);
int GsPutIMR(unsigned long long imr);
/* Both targets are volatile because they change outside the program's own flow; a loop polling a
   plain int could be compiled to read it once and spin forever. */
int SetVSyncFlag(volatile int *flag, volatile unsigned long long *counter);
int SetSyscall(int number, void *handler);
int ReadSyscallVector(int number);
int FlushCache(int mode);
int QueryMemorySize(void);

/* Any system call by number. */
int KernelCall(int number, int a, int b, int c);

#endif
