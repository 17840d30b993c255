# Start-up of the guest test programs: clear .bss, run main, exit with its result.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
    .ent _start
_start:
    la      $sp, __stack_top
    la      $gp, _gp
    la      $8, __bss_start
    la      $9, __bss_end
1:  beq     $8, $9, 2f
    nop
    sw      $0, 0($8)
    b       1b
    addiu   $8, $8, 4
2:  jal     main
    nop
    jal     _exit
    move    $4, $2
3:  b       3b
    nop
    .end _start
