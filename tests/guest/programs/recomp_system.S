# Sequences for the recompiler's dense form, memory paths and system
# instructions; each function is entered on its own and its state inspected.
    .set noreorder
    .set noat
    .text

    .globl main
    .ent main
main:
    jr      $ra
    move    $2, $0
    .end main

# Dense (it holds a JALR). Entered at the BEQ's delay slot the slot runs alone
# and execution goes on after the pair: $v0 += 5 + 100 + 1000.
    .globl dense_pair
    .ent dense_pair
dense_pair:
    move    $2, $0
    beq     $4, $0, 1f
    addiu   $2, $2, 5
    addiu   $2, $2, 100
1:  addiu   $2, $2, 1000
    beq     $5, $0, 2f
    nop
    jalr    $5
    nop
2:  jr      $ra
    nop
    .end dense_pair

# A store that faults in the delay slot of a J (misaligned scratchpad word),
# and the same store outside a delay slot.
    .globl fault_in_slot
    .ent fault_in_slot
fault_in_slot:
    lui     $8, 0x7000
    j       1f
    sw      $0, 1($8)
1:  jr      $ra
    nop
    .end fault_in_slot

    .globl fault_plain
    .ent fault_plain
fault_plain:
    lui     $8, 0x7000
    sw      $0, 1($8)
    jr      $ra
    nop
    .end fault_plain

# Status from $a0, EPC from $a1, ErrorEPC from $a2, then ERET.
    .globl do_eret
    .ent do_eret
do_eret:
    mtc0    $4, $12
    mtc0    $5, $14
    mtc0    $6, $30
    sync.p
    eret
    .end do_eret

    .globl status_roundtrip
    .ent status_roundtrip
status_roundtrip:
    mtc0    $4, $12
    jr      $ra
    mfc0    $2, $12
    .end status_roundtrip

    .globl set_wired
    .ent set_wired
set_wired:
    jr      $ra
    mtc0    $4, $6
    .end set_wired

    .globl enable_interrupts
    .ent enable_interrupts
enable_interrupts:
    ei
    jr      $ra
    mfc0    $2, $12
    .end enable_interrupts

    .globl disable_interrupts
    .ent disable_interrupts
disable_interrupts:
    di
    jr      $ra
    mfc0    $2, $12
    .end disable_interrupts

# SYSCALL with the number in $v1; the code after it adds 10 to $v0.
    .globl do_syscall
    .ent do_syscall
do_syscall:
    addiu   $2, $0, 1
    li      $3, 0x77
    syscall
    addiu   $2, $2, 10
    jr      $ra
    nop
    .end do_syscall

# LQ and SQ move the aligned quadword that holds the address.
    .globl quad_copy
    .ent quad_copy
quad_copy:
    lq      $2, 0($4)
    jr      $ra
    sq      $2, 0($5)
    .end quad_copy

    .globl store_double
    .ent store_double
store_double:
    jr      $ra
    sd      $5, 0($4)
    .end store_double

    .globl load_word
    .ent load_word
load_word:
    jr      $ra
    lw      $2, 0($4)
    .end load_word

    .globl load_word_unsigned
    .ent load_word_unsigned
load_word_unsigned:
    jr      $ra
    lwu     $2, 0($4)
    .end load_word_unsigned

    .globl load_half
    .ent load_half
load_half:
    jr      $ra
    lh      $2, 0($4)
    .end load_half

    .globl load_byte
    .ent load_byte
load_byte:
    jr      $ra
    lb      $2, 0($4)
    .end load_byte

    .globl load_byte_unsigned
    .ent load_byte_unsigned
load_byte_unsigned:
    jr      $ra
    lbu     $2, 0($4)
    .end load_byte_unsigned

# The left/right forms on their own: $a1 holds the register's old value.
    .globl load_left
    .ent load_left
load_left:
    move    $2, $5
    jr      $ra
    lwl     $2, 0($4)
    .end load_left

    .globl load_right
    .ent load_right
load_right:
    move    $2, $5
    jr      $ra
    lwr     $2, 0($4)
    .end load_right

    .globl store_left
    .ent store_left
store_left:
    jr      $ra
    swl     $5, 0($4)
    .end store_left

    .globl store_right
    .ent store_right
store_right:
    jr      $ra
    swr     $5, 0($4)
    .end store_right

# Accesses through addresses built from constants: plain RAM, the scratchpad
# and a word that wraps at the end of the RAM window.
    .globl known_address_load
    .ent known_address_load
known_address_load:
    lui     $8, 0x0020
    jr      $ra
    lw      $2, 0x10($8)
    .end known_address_load

    .globl known_scratchpad_store
    .ent known_scratchpad_store
known_scratchpad_store:
    lui     $8, 0x7000
    jr      $ra
    sw      $5, 8($8)
    .end known_scratchpad_store

    .globl known_wrapping_load
    .ent known_wrapping_load
known_wrapping_load:
    lui     $8, 0x8400
    lw      $2, -2($8)
    jr      $ra
    nop
    .end known_wrapping_load

# A run of accesses through one constant base: each folds, the store between
# the loads included.
    .globl known_address_run
    .ent known_address_run
known_address_run:
    lui     $8, 0x0020
    lw      $2, 0x10($8)
    sw      $2, 0x20($8)
    lw      $3, 0x14($8)
    jr      $ra
    daddu   $2, $2, $3
    .end known_address_run

# Dense (it holds a JALR); the BEQ's delay slot is a load that faults (a
# misaligned scratchpad word through $t0).
    .globl dense_fault_slot
    .ent dense_fault_slot
dense_fault_slot:
    lui     $8, 0x7000
    beq     $4, $0, 1f
    lw      $2, 1($8)
    jr      $ra
    nop
1:  jalr    $5
    nop
    jr      $ra
    nop
    .end dense_fault_slot

# Two calls of do_syscall, each through syscall_caller, which counts the calls
# that came back in $s1; nested_calls counts its own in $s0. A stop asked for
# in the first system call ends both callers before they count.
    .globl nested_calls
    .ent nested_calls
nested_calls:
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    move    $16, $0
    jal     syscall_caller
    move    $17, $0
    addiu   $16, $16, 1
    jal     syscall_caller
    nop
    addiu   $16, $16, 1
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end nested_calls

# nested_calls with syscall_caller called through a register.
    .globl pointer_calls
    .ent pointer_calls
pointer_calls:
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    lui     $8, %hi(syscall_caller)
    addiu   $8, $8, %lo(syscall_caller)
    sw      $8, 8($sp)
    move    $16, $0
    jalr    $8
    move    $17, $0
    addiu   $16, $16, 1
    lw      $8, 8($sp)
    jalr    $8
    nop
    addiu   $16, $16, 1
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end pointer_calls

    .globl syscall_caller
    .ent syscall_caller
syscall_caller:
    addiu   $sp, $sp, -16
    sd      $ra, 0($sp)
    jal     do_syscall
    nop
    addiu   $17, $17, 1
    ld      $ra, 0($sp)
    jr      $ra
    addiu   $sp, $sp, 16
    .end syscall_caller

# Dense (it holds a JALR). The loop head is a label of the sparse form; the
# word after it and the BGTZ's delay slot are not. $a2 is taken as a 32-bit
# step: $v0 += $a2 + $a0 + 1 for $a0 down to 1; $a2 ends as 0.
    .globl dense_loop
    .ent dense_loop
dense_loop:
    sll     $6, $6, 0
    move    $2, $0
1:  daddu   $2, $2, $6
    daddu   $2, $2, $4
    addiu   $4, $4, -1
    bgtz    $4, 1b
    daddiu  $2, $2, 1
    move    $6, $0
    beq     $5, $0, 2f
    nop
    jalr    $5
    nop
2:  jr      $ra
    nop
    .end dense_loop
