# Instruction sequences whose results the instruction rules fix exactly:
# each function is called on its own and its registers inspected.
    .set noreorder
    .set noat
    .text

    .globl main
    .ent main
main:
    jr      $ra
    move    $2, $0
    .end main

# The delay slot changes the branch's register; the branch tests the old value.
# $v0 counts taken back-edges of a BGEZ whose slot decrements $a0.
    .globl delay_reads_old
    .ent delay_reads_old
delay_reads_old:
    move    $2, $0
1:  addiu   $2, $2, 1
    bgez    $4, 1b
    addiu   $4, $4, -1
    jr      $ra
    nop
    .end delay_reads_old

# JR reads its register before the delay slot overwrites it.
    .globl jr_reads_old
    .ent jr_reads_old
jr_reads_old:
    la      $8, 1f
    jr      $8
    la      $8, 2f
1:  jr      $ra
    li      $2, 11
2:  jr      $ra
    li      $2, 22
    .end jr_reads_old

# Branch-likely: the slot runs only when taken. $v0 = 1 + 10*(a0==a1) + 100.
    .globl likely_slot
    .ent likely_slot
likely_slot:
    li      $2, 1
    beql    $4, $5, 1f
    addiu   $2, $2, 10
1:  addiu   $2, $2, 100
    jr      $ra
    nop
    .end likely_slot

# BLTZ tests the sign of the whole register in $a0: 1 when taken, else 2.
    .globl bltz_test
    .ent bltz_test
bltz_test:
    bltz    $4, 1f
    nop
    jr      $ra
    li      $2, 2
1:  jr      $ra
    li      $2, 1
    .end bltz_test

# Sets bit `bit` of $v0 when the branch `op` on $a0 is taken.
    .macro sign_branch op, bit
    ori     $2, $2, \bit
    \op     $4, 1f
    nop
    xori    $2, $2, \bit
1:
    .endm

# The one-register branches test the sign of all 64 bits of $a0:
# bit i of $v0 is set when the i-th of them is taken ($ra is kept in $t9
# across the linking ones, whose targets lie in this function).
    .globl sign_branches
    .ent sign_branches
sign_branches:
    move    $25, $31
    move    $2, $0
    sign_branch bltz, 0x1
    sign_branch bgez, 0x2
    sign_branch blez, 0x4
    sign_branch bgtz, 0x8
    sign_branch bltzl, 0x10
    sign_branch bgezl, 0x20
    sign_branch blezl, 0x40
    sign_branch bgtzl, 0x80
    sign_branch bltzal, 0x100
    sign_branch bgezal, 0x200
    sign_branch bltzall, 0x400
    sign_branch bgezall, 0x800
    move    $31, $25
    jr      $ra
    nop
    .end sign_branches

# BNE compares all 64 bits: registers differing only in bit 32.
    .globl bne_high_bits
    .ent bne_high_bits
bne_high_bits:
    li      $4, 1
    dsll32  $5, $4, 0
    daddu   $5, $5, $4
    bne     $4, $5, 1f
    li      $2, 0
    jr      $ra
    nop
1:  jr      $ra
    li      $2, 1
    .end bne_high_bits

# ADDI traps on overflow and leaves rt alone; the next instruction still runs.
    .globl addi_overflow
    .ent addi_overflow
addi_overflow:
    li      $2, 77
    addi    $2, $4, 1
    jr      $ra
    addiu   $3, $0, 5
    .end addi_overflow

    .globl addiu_wrap
    .ent addiu_wrap
addiu_wrap:
    jr      $ra
    addiu   $2, $4, 1
    .end addiu_wrap

# DIV/DIVU with the operands in $a0/$a1; HI and LO come back in $v1/$v0.
    .globl do_div
    .ent do_div
do_div:
    div     $0, $4, $5
    mflo    $2
    jr      $ra
    mfhi    $3
    .end do_div

    .globl do_divu
    .ent do_divu
do_divu:
    divu    $0, $4, $5
    mflo    $2
    jr      $ra
    mfhi    $3
    .end do_divu

# The same by the zero register: the result the instruction gives for a zero
# divisor, with no host division.
    .globl do_div_zero
    .ent do_div_zero
do_div_zero:
    div     $0, $4, $0
    mflo    $2
    jr      $ra
    mfhi    $3
    .end do_div_zero

    .globl do_divu_zero
    .ent do_divu_zero
do_divu_zero:
    divu    $0, $4, $0
    mflo    $2
    jr      $ra
    mfhi    $3
    .end do_divu_zero

    .globl do_div1_zero
    .ent do_div1_zero
do_div1_zero:
    div1    $0, $4, $0
    mflo1   $2
    jr      $ra
    mfhi1   $3
    .end do_div1_zero

# MOVN/MOVZ move 128 bits: $v0 gets all of $a1 when $a2 != 0.
    .globl do_movn
    .ent do_movn
do_movn:
    jr      $ra
    movn    $2, $5, $6
    .end do_movn

    .globl do_movz
    .ent do_movz
do_movz:
    jr      $ra
    movz    $2, $5, $6
    .end do_movz

# Two entries bound to one runtime stub; each call returns to its own caller.
    .globl stub_entry_a
    .ent stub_entry_a
stub_entry_a:
    jr      $ra
    li      $2, -1
    .end stub_entry_a

    .globl stub_entry_b
    .ent stub_entry_b
stub_entry_b:
    jr      $ra
    li      $2, -2
    .end stub_entry_b

    .globl call_stub_twice
    .ent call_stub_twice
call_stub_twice:
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    li      $4, 1
    jal     stub_entry_a
    li      $5, 2
    move    $16, $2
    li      $4, 30
    jal     stub_entry_b
    li      $5, 40
    dsll32  $2, $2, 0
    daddu   $2, $2, $16
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end call_stub_twice

# BREAK in the delay slot of a taken branch-likely, as the division checks do.
    .globl break_in_slot
    .ent break_in_slot
break_in_slot:
    li      $2, 0
    beql    $5, $0, 1f
    break   7
1:  addiu   $2, $2, 1
    jr      $ra
    nop
    .end break_in_slot

# A tail call chain through J: $a0 rounds of two functions jumping to each other.
    .globl ping
    .ent ping
ping:
    beq     $4, $0, 1f
    addiu   $2, $2, 1
    j       pong
    addiu   $4, $4, -1
1:  jr      $ra
    nop
    .end ping

    .globl pong
    .ent pong
pong:
    j       ping
    addiu   $2, $2, 2
    .end pong

    .globl tail_chain
    .ent tail_chain
tail_chain:
    j       ping
    move    $2, $0
    .end tail_chain

# Two functions with the same code: one host function serves both entries.
    .globl twin_a
    .ent twin_a
twin_a:
    jr      $ra
    addiu   $2, $4, 7
    .end twin_a

    .globl twin_b
    .ent twin_b
twin_b:
    jr      $ra
    addiu   $2, $4, 7
    .end twin_b

# Hand-written code that hands its result back in $t0, which the calling
# convention leaves dead at a return. $v0 = 2 * ($a0 + 5).
    .globl returns_in_t0
    .ent returns_in_t0
returns_in_t0:
    jr      $ra
    addiu   $8, $4, 5
    .end returns_in_t0

    .globl reads_t0
    .ent reads_t0
reads_t0:
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    jal     returns_in_t0
    nop
    addu    $2, $8, $8
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end reads_t0

# A loop that carries $v1 and $a0 in from the start: $v1 += $a0 for $a0 down
# to 1 on the passes where $a0 <= $a1, in 32 bits. $v1 comes back untouched,
# all 64 bits, when no pass adds.
    .globl carried_in
    .ent carried_in
carried_in:
    blez    $4, 2f
    nop
1:  slt     $8, $5, $4
    bnez    $8, 3f
    nop
    addu    $3, $3, $4
3:  addiu   $4, $4, -1
    bgtz    $4, 1b
    nop
2:  jr      $ra
    nop
    .end carried_in

# A back-edge into the delay slot of an earlier branch: the slot runs alone
# and execution goes on after the pair. $v0 = 1 + 101 * ($a0 - 1) for $a0 >= 1.
    .globl slot_loop
    .ent slot_loop
slot_loop:
    move    $2, $0
    beq     $0, $0, 2f
1:  addiu   $2, $2, 1
    addiu   $2, $2, 100
2:  addiu   $4, $4, -1
    bgtz    $4, 1b
    nop
    jr      $ra
    nop
    .end slot_loop

# A loop entered by a jump to its head, whose way back to the head is a
# likely branch not taken (a layout GCC gives such loops): Collatz steps from
# $a0 down to 1, at most $a1 of them (none for $a0 = 1).
    .globl likely_loop
    .ent likely_loop
likely_loop:
    move    $2, $0
    li      $9, 1
    beq     $4, $9, 3f
    nop
    beq     $0, $0, 2f
    nop
1:  beql    $2, $5, 3f
    nop
2:  andi    $8, $4, 1
    bnez    $8, 4f
    sll     $10, $4, 1
    srl     $4, $4, 1
    bne     $4, $9, 1b
    addiu   $2, $2, 1
    beq     $0, $0, 3f
    nop
4:  addu    $4, $10, $4
    addiu   $4, $4, 1
    bne     $4, $9, 1b
    addiu   $2, $2, 1
3:  jr      $ra
    nop
    .end likely_loop

# Calls after which the caller reads $s0, the start value $a0: bump_s0
# changes it for its caller, against the calling convention, keep_s0 uses it
# and puts it back. Each is called directly and through a register; $v0 is
# $a0 + 10.
    .globl bump_s0
    .ent bump_s0
bump_s0:
    jr      $ra
    addiu   $16, $16, 5
    .end bump_s0

    .globl keep_s0
    .ent keep_s0
keep_s0:
    addiu   $sp, $sp, -16
    sd      $16, 0($sp)
    addiu   $16, $0, 99
    addu    $2, $16, $4
    ld      $16, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end keep_s0

    .globl callee_saved_calls
    .ent callee_saved_calls
callee_saved_calls:
    addiu   $sp, $sp, -32
    sd      $ra, 0($sp)
    sd      $16, 8($sp)
    sd      $17, 16($sp)
    move    $16, $4
    jal     bump_s0
    nop
    jal     keep_s0
    nop
    lui     $17, %hi(bump_s0)
    addiu   $17, $17, %lo(bump_s0)
    jalr    $17
    nop
    lui     $17, %hi(keep_s0)
    addiu   $17, $17, %lo(keep_s0)
    jalr    $17
    nop
    move    $2, $16
    ld      $ra, 0($sp)
    ld      $16, 8($sp)
    ld      $17, 16($sp)
    jr      $ra
    addiu   $sp, $sp, 32
    .end callee_saved_calls

# A callee that hands back $s0 as a 64-bit value, against the calling
# convention: widened_s0 sets $s0 to $a0 + 1 (a 32-bit result), calls it
# through a register and returns $s0 as it came back, $a0 + 1 shifted up by 32.
    .globl widen_s0
    .ent widen_s0
widen_s0:
    jr      $ra
    dsll32  $16, $16, 0
    .end widen_s0

    .globl widened_s0
    .ent widened_s0
widened_s0:
    addiu   $sp, $sp, -32
    sd      $ra, 0($sp)
    sd      $16, 8($sp)
    sd      $17, 16($sp)
    addiu   $16, $4, 1
    lui     $17, %hi(widen_s0)
    addiu   $17, $17, %lo(widen_s0)
    jalr    $17
    nop
    daddu   $2, $16, $0
    ld      $ra, 0($sp)
    ld      $16, 8($sp)
    ld      $17, 16($sp)
    jr      $ra
    addiu   $sp, $sp, 32
    .end widened_s0

# Fill loops as the compiler lays them out, with a likely branch: $a2 stored
# from $a0 up to $a1 (exclusive) in stores of one width; $v0 = where $a0
# ended, which is $a1.
    .macro fill_loop name, store, bytes
    .globl \name
    .ent \name
\name:
    beq     $4, $5, 2f
    nop
    \store  $6, 0($4)
1:  addiu   $4, $4, \bytes
    bnel    $4, $5, 1b
    \store  $6, 0($4)
2:  jr      $ra
    move    $2, $4
    .end \name
    .endm

    fill_loop fill_bytes, sb, 1
    fill_loop fill_halves, sh, 2
    fill_loop fill_words, sw, 4
    fill_loop fill_doubles, sd, 8

# A leaf a call through a register may run with its arguments in host
# registers: the word at $a0 plus $a1. leaf_calls stores 1000 at $a0 and
# sums add_loaded($a0, k) for k = $a1 down to 1 through a register; where
# $a0 is no plain RAM (the scratchpad) the leaf gives up at its load and
# each call goes the usual way.
    .globl add_loaded
    .ent add_loaded
add_loaded:
    lw      $2, 0($4)
    jr      $ra
    addu    $2, $2, $5
    .end add_loaded

# The loop of the calls through a register below: \name sums \callee($a0, k)
# for k = $a1 down to 1, first storing 1000 at $a0 where \store is 1.
    .macro sum_calls name, callee, store
    .globl \name
    .ent \name
\name:
    addiu   $sp, $sp, -48
    sd      $ra, 0($sp)
    sd      $16, 8($sp)
    sd      $17, 16($sp)
    sd      $18, 24($sp)
    sd      $19, 32($sp)
    .if \store
    li      $8, 1000
    sw      $8, 0($4)
    .endif
    move    $16, $4
    move    $17, $5
    move    $18, $0
    lui     $19, %hi(\callee)
    addiu   $19, $19, %lo(\callee)
1:  beq     $17, $0, 2f
    nop
    move    $4, $16
    move    $5, $17
    jalr    $19
    addiu   $17, $17, -1
    addu    $18, $18, $2
    beq     $0, $0, 1b
    nop
2:  move    $2, $18
    ld      $ra, 0($sp)
    ld      $16, 8($sp)
    ld      $17, 16($sp)
    ld      $18, 24($sp)
    ld      $19, 32($sp)
    jr      $ra
    addiu   $sp, $sp, 48
    .end \name
    .endm

    sum_calls leaf_calls, add_loaded, 1

# A leaf that multiplies: the high word of $a0 * $a1. high_calls sums
# product_high($a0, k) for k = $a1 down to 1 through a register.
    .globl product_high
    .ent product_high
product_high:
    mult    $4, $5
    mfhi    $2
    jr      $ra
    nop
    .end product_high

    sum_calls high_calls, product_high, 0

# Multiples of $a0 by chains of 64-bit shifts, adds and subtracts, as the
# compiler multiplies by a constant; the chain's start changes halfway and a
# label lies between two steps. The results go back in $v0, $v1, $s0-$s3.
    .globl multiply_chains
    .ent multiply_chains
multiply_chains:
    dsll    $8, $4, 3
    daddu   $8, $8, $4
    dsll32  $9, $8, 4
    dsubu   $9, $9, $8
    dsll    $3, $8, 4
    dsll    $10, $4, 2
    daddu   $4, $4, $10
    daddu   $2, $8, $4
    dsubu   $16, $0, $9
    dsll    $17, $4, 1
    beq     $0, $0, 1f
    nop
1:  daddu   $17, $17, $4
    dsubu   $18, $4, $4
    jr      $ra
    daddu   $19, $9, $3
    .end multiply_chains

# A leaf of plain arithmetic its direct callers run inline: $v1 = ($a0 << 32)
# + $a1, $v0 = $v1 + $a0, and $a1 doubled. inline_calls folds mix_words($a0, k)
# for k = $a1 down to 1 into $v0, reading both registers it returns in.
    .globl mix_words
    .ent mix_words
mix_words:
    dsll32  $3, $4, 0
    daddu   $3, $3, $5
    daddu   $5, $5, $5
    jr      $ra
    daddu   $2, $3, $4
    .end mix_words

    .globl inline_calls
    .ent inline_calls
inline_calls:
    addiu   $sp, $sp, -32
    sd      $ra, 0($sp)
    sd      $16, 8($sp)
    sd      $17, 16($sp)
    sd      $18, 24($sp)
    move    $16, $4
    move    $17, $5
    move    $18, $0
1:  beq     $17, $0, 2f
    nop
    move    $4, $16
    jal     mix_words
    move    $5, $17
    xor     $18, $18, $2
    daddu   $18, $18, $3
    beq     $0, $0, 1b
    addiu   $17, $17, -1
2:  move    $2, $18
    ld      $ra, 0($sp)
    ld      $16, 8($sp)
    ld      $17, 16($sp)
    ld      $18, 24($sp)
    jr      $ra
    addiu   $sp, $sp, 32
    .end inline_calls

# Early ways out, which direct callers run inline: early_out(x) is x below 2
# and early_out(x - 1) + 3 from there; late_out(x) is x + 7 where x is not 0
# and 99 at 0. early_calls sums early_out(k - 3) + late_out(k - 2) for k = $a0
# down to 1.
    .globl early_out
    .ent early_out
early_out:
    slti    $2, $4, 2
    bnez    $2, 1f
    nop
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    jal     early_out
    addiu   $4, $4, -1
    addiu   $2, $2, 3
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
1:  jr      $ra
    move    $2, $4
    .end early_out

    .globl late_out
    .ent late_out
late_out:
    beq     $4, $0, 1f
    nop
    jr      $ra
    addiu   $2, $4, 7
1:  addiu   $2, $0, 99
    jr      $ra
    nop
    .end late_out

    .globl early_calls
    .ent early_calls
early_calls:
    addiu   $sp, $sp, -32
    sd      $ra, 0($sp)
    sd      $16, 8($sp)
    sd      $17, 16($sp)
    move    $16, $4
    move    $17, $0
1:  beq     $16, $0, 2f
    nop
    jal     early_out
    addiu   $4, $16, -3
    addu    $17, $17, $2
    jal     late_out
    addiu   $4, $16, -2
    addu    $17, $17, $2
    beq     $0, $0, 1b
    addiu   $16, $16, -1
2:  move    $2, $17
    ld      $ra, 0($sp)
    ld      $16, 8($sp)
    ld      $17, 16($sp)
    jr      $ra
    addiu   $sp, $sp, 32
    .end early_calls

# Fast ways past a call: early_or_t0 returns $a0 below 2 by its early way out
# and changes $t0 on its other way; sum_leaf is an argument leaf. Each caller
# sets $t0 = $a0 + 40 before a call that takes its fast way (a direct call
# with $a0 = 0, a call through $t9 to the leaf) and then calls echo_t0, which
# reads $t0 from the context, as hand-written code may: $v0 = $a0 + 40.
    .globl early_or_t0
    .ent early_or_t0
early_or_t0:
    slti    $2, $4, 2
    bnez    $2, 1f
    nop
    addiu   $8, $4, 5
    jr      $ra
    addu    $2, $8, $8
1:  jr      $ra
    move    $2, $4
    .end early_or_t0

    .globl sum_leaf
    .ent sum_leaf
sum_leaf:
    jr      $ra
    addu    $2, $4, $5
    .end sum_leaf

    .globl echo_t0
    .ent echo_t0
echo_t0:
    jr      $ra
    move    $2, $8
    .end echo_t0

# The two callers: \name makes its fast call through $t9 where \pointer is 1.
    .macro t0_past name, pointer
    .globl \name
    .ent \name
\name:
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    addiu   $8, $4, 40
    .if \pointer
    lui     $25, %hi(sum_leaf)
    addiu   $25, $25, %lo(sum_leaf)
    jalr    $25
    move    $5, $0
    .else
    jal     early_or_t0
    move    $4, $0
    .endif
    jal     echo_t0
    nop
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end \name
    .endm

    t0_past t0_past_early_way, 0
    t0_past t0_past_leaf, 1

# Unaligned accesses as the compiler writes them, left and right halves side
# by side: the word at $a0 to $v0, the doubleword at $a0 to $v1, $a1 as a word
# to $a0 + 8 and $a2 as a doubleword to $a0 + 16.
    .globl unaligned_pairs
    .ent unaligned_pairs
unaligned_pairs:
    lwl     $2, 3($4)
    lwr     $2, 0($4)
    ldl     $3, 7($4)
    ldr     $3, 0($4)
    swl     $5, 11($4)
    swr     $5, 8($4)
    sdr     $6, 16($4)
    sdl     $6, 23($4)
    jr      $ra
    nop
    .end unaligned_pairs

# A switch through a jump table whose JR is followed by code that no case
# reaches: $v0 = 10, 20 or 30 for $a0 = 0, 1, 2, else 7.
    .globl table_switch
    .ent table_switch
table_switch:
    sltiu   $1, $4, 3
    beq     $1, $0, 9f
    sll     $4, $4, 2
    lui     $8, %hi(switch_table)
    addiu   $8, $8, %lo(switch_table)
    addu    $8, $8, $4
    lw      $8, 0($8)
    jr      $8
    nop
    addiu   $2, $0, 99
10: jr      $ra
    li      $2, 10
11: jr      $ra
    li      $2, 20
12: jr      $ra
    li      $2, 30
9:  jr      $ra
    li      $2, 7
    .end table_switch

    .section .rodata
    .align 2
switch_table:
    .word 10b, 11b, 12b
    .text
