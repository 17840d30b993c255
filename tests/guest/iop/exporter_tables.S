# The export table of "lyrmath" 1.2: the four entries every library starts
# with, then its one function.
        .data
        .align 2
        .globl lyrmath_exports
lyrmath_exports:
        .word 0x41C00000
        .word 0
        .half 0x0102, 0
        .ascii "lyrmath\0"
        .word lyrmath_none, lyrmath_none, lyrmath_none, lyrmath_none
        .word lyrmath_scale
        .word 0
