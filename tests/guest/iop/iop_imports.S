# Import stubs of the IOP libraries the test modules call: one table per
# library (magic, version, eight-byte name), each stub a return with its
# export index in the delay slot, and a pair of zero words at the end.
        .set noreorder
        .text
        .align 2

        .macro LIBRARY name, version=0x0101
        .align 2
        .word 0x41E00000
        .word 0
        .half \version, 0
1:      .ascii "\name"
        .space 8 - (. - 1b)
        .endm

        .macro STUB function, index
        .globl \function
\function:
        jr $ra
        addiu $zero, $zero, \index
        .endm

        .macro END_LIBRARY
        .word 0, 0
        .endm

        LIBRARY "thbase"
        STUB CreateThread, 4
        STUB StartThread, 6
        STUB GetThreadId, 20
        STUB DelayThread, 33
        END_LIBRARY

        LIBRARY "sifcmd"
        STUB sceSifSendCmd, 12
        STUB sceSifInitRpc, 14
        STUB sceSifRegisterRpc, 17
        STUB sceSifSetRpcQueue, 19
        STUB sceSifRpcLoop, 22
        END_LIBRARY

        LIBRARY "stdio"
        STUB printf, 4
        END_LIBRARY

        LIBRARY "loadcore"
        STUB RegisterLibraryEntries, 6
        END_LIBRARY

        LIBRARY "sysmem"
        STUB AllocSysMemory, 4
        END_LIBRARY

        LIBRARY "cdvdman"
        STUB sceCdInit, 4
        STUB sceCdRead, 6
        STUB sceCdSearchFile, 10
        STUB sceCdSync, 11
        STUB sceCdCallback, 37
        END_LIBRARY
