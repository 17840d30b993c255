# The fixture's import table (one stub of the library "lyrtest") and the
# export table that serves it once registered.
        .set noreorder
        .text
        .align 2

        .globl lyrtest_answer
        .word 0x41E00000
        .word 0
        .half 0x0101, 0
        .ascii "lyrtest\0"
lyrtest_answer:
        jr $ra
        addiu $zero, $zero, 0
        .word 0, 0

        .globl lyrtest_exports
lyrtest_exports:
        .word 0x41C00000
        .word 0
        .half 0x0102, 0
        .ascii "lyrtest\0"
        .word lyrtest_add100
        .word 0

lyrtest_add100:
        jr $ra
        addiu $v0, $a0, 100
