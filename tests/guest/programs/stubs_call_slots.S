# int stubs_call_slots(void *fn, const unsigned *slots, unsigned count)
# Calls fn with argument slots laid out as the console's library expects them:
# slots 0-7 in $a0-$a3 and $t0-$t3 (sign-extended words), slot 8 on as words
# from 16($sp). slots must hold at least eight entries; at most 64 go on the stack.
    .set noreorder
    .text
    .globl stubs_call_slots
    .ent stubs_call_slots
stubs_call_slots:
    daddiu  $sp, $sp, -288
    sd      $31, 272($sp)
    sd      $16, 280($sp)
    move    $16, $4
    move    $12, $5
    sltiu   $13, $6, 9
    bnez    $13, 2f
    nop
    addiu   $14, $12, 32
    sll     $15, $6, 2
    addu    $15, $12, $15
    addiu   $24, $sp, 16
1:  lw      $13, 0($14)
    sw      $13, 0($24)
    addiu   $14, $14, 4
    addiu   $24, $24, 4
    bne     $14, $15, 1b
    nop
2:  lw      $4, 0($12)
    lw      $5, 4($12)
    lw      $6, 8($12)
    lw      $7, 12($12)
    lw      $8, 16($12)
    lw      $9, 20($12)
    lw      $10, 24($12)
    lw      $11, 28($12)
    jalr    $16
    nop
    ld      $31, 272($sp)
    ld      $16, 280($sp)
    jr      $31
    daddiu  $sp, $sp, 288
    .end stubs_call_slots
