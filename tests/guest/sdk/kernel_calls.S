# The console kernel's system calls as the SDK's kernel library makes them:
# the number in $v1, then SYSCALL; arguments stay in $a0-$a3 and the result
# comes back in $v0.
    .set noreorder
    .text

.macro KERNEL_CALL name, number
    .globl \name
    .ent \name
\name:
    li      $3, \number
    syscall
    jr      $31
    nop
    .end \name
.endm

KERNEL_CALL Exit, 0x04
KERNEL_CALL GsSetCrt, 0x02
KERNEL_CALL AddIntcHandler, 0x10
KERNEL_CALL RemoveIntcHandler, 0x11
KERNEL_CALL AddDmacHandler, 0x12
KERNEL_CALL RemoveDmacHandler, 0x13
KERNEL_CALL EnableIntc, 0x14
KERNEL_CALL DisableIntc, 0x15
KERNEL_CALL EnableDmac, 0x16
KERNEL_CALL DisableDmac, 0x17
KERNEL_CALL SetAlarm, 0x18
KERNEL_CALL ReleaseAlarm, 0x19
KERNEL_CALL iSetAlarm, -0x1E
KERNEL_CALL iReleaseAlarm, -0x1F
KERNEL_CALL CreateThread, 0x20
KERNEL_CALL DeleteThread, 0x21
KERNEL_CALL StartThread, 0x22
KERNEL_CALL ExitThread, 0x23
KERNEL_CALL ExitDeleteThread, 0x24
KERNEL_CALL TerminateThread, 0x25
KERNEL_CALL ChangeThreadPriority, 0x29
KERNEL_CALL RotateThreadReadyQueue, 0x2B
KERNEL_CALL ReleaseWaitThread, 0x2D
KERNEL_CALL GetThreadId, 0x2F
KERNEL_CALL ReferThreadStatus, 0x30
KERNEL_CALL SleepThread, 0x32
KERNEL_CALL WakeupThread, 0x33
KERNEL_CALL iWakeupThread, -0x34
KERNEL_CALL CancelWakeupThread, 0x35
KERNEL_CALL SuspendThread, 0x37
KERNEL_CALL ResumeThread, 0x39
KERNEL_CALL SetupThread, 0x3C
KERNEL_CALL SetupHeap, 0x3D
KERNEL_CALL EndOfHeap, 0x3E
KERNEL_CALL CreateSema, 0x40
KERNEL_CALL DeleteSema, 0x41
KERNEL_CALL SignalSema, 0x42
KERNEL_CALL iSignalSema, -0x43
KERNEL_CALL WaitSema, 0x44
KERNEL_CALL PollSema, 0x45
KERNEL_CALL iPollSema, -0x46
KERNEL_CALL ReferSemaStatus, 0x47
KERNEL_CALL iDeleteSema, -0x49
KERNEL_CALL SetOsdConfigParam, 0x4A
KERNEL_CALL GetOsdConfigParam, 0x4B
KERNEL_CALL CreateEventFlag, 0x50
KERNEL_CALL DeleteEventFlag, 0x51
KERNEL_CALL SetEventFlag, 0x52
KERNEL_CALL iSetEventFlag, -0x53
KERNEL_CALL ClearEventFlag, 0x54
KERNEL_CALL WaitEventFlag, 0x56
KERNEL_CALL PollEventFlag, 0x57
KERNEL_CALL ReferEventFlagStatus, 0x59
KERNEL_CALL ReadSyscallVector, 0x5B
KERNEL_CALL EnableIntcHandler, 0x5C
KERNEL_CALL DisableIntcHandler, 0x5D
KERNEL_CALL EnableDmacHandler, 0x5E
KERNEL_CALL DisableDmacHandler, 0x5F
KERNEL_CALL FlushCache, 0x64
KERNEL_CALL GsGetIMR, 0x70
KERNEL_CALL GsPutIMR, 0x71
KERNEL_CALL SetVSyncFlag, 0x73
KERNEL_CALL SetSyscall, 0x74
KERNEL_CALL QueryMemorySize, 0x7F

# KernelCall(number, a, b, c): any system call by number, for numbers the
# library has no wrapper for.
    .globl KernelCall
    .ent KernelCall
KernelCall:
    move    $3, $4
    move    $4, $5
    move    $5, $6
    move    $6, $7
    syscall
    jr      $31
    nop
    .end KernelCall
