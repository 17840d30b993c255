# The importer's two tables of "lyrmath": version 1.1 and version 2.1.
        .set noreorder
        .text
        .align 2
        .word 0x41E00000
        .word 0
        .half 0x0101, 0
        .ascii "lyrmath\0"
        .globl lyrmath_scale
lyrmath_scale:
        jr $ra
        addiu $zero, $zero, 4
        .word 0, 0

        .word 0x41E00000
        .word 0
        .half 0x0201, 0
        .ascii "lyrmath\0"
        .globl lyrmath2_scale
lyrmath2_scale:
        jr $ra
        addiu $zero, $zero, 4
        .word 0, 0
