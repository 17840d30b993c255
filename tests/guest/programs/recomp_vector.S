# FPU, MMI and VU0 macro-mode sequences for the recompiler. FPU operands come
# in $f12/$f13 (result $f0), MMI operands in $a1/$a2 (result $v0), VU0
# operands in VF registers set by the caller.
    .set noreorder
    .set noat
    .text

    .globl main
    .ent main
main:
    jr      $ra
    move    $2, $0
    .end main

    .macro leaf name, body:vararg
    .globl \name
    .ent \name
\name:
    \body
    jr      $ra
    nop
    .end \name
    .endm

# FPU.
    leaf fpu_add, add.s $f0, $f12, $f13
    leaf fpu_mul, mul.s $f0, $f12, $f13
    leaf fpu_div, div.s $f0, $f12, $f13
# SQRT.S reads ft; the GNU assembler writes its operand into fs and leaves ft
# zero, so the R5900's own form (sqrt.s $f0, $f12) is written out as a word,
# and the assembler's form takes the root of f0.
    leaf fpu_sqrt, .word 0x460C0004
    leaf fpu_sqrt_assembler_form, sqrt.s $f0, $f12
    leaf fpu_sqrt_both_fields, .word 0x460C6804
    leaf fpu_to_int, trunc.w.s $f0, $f12
    leaf fpu_to_float, cvt.s.w $f0, $f12
    leaf fpu_neg, neg.s $f0, $f12
    leaf fpu_abs, abs.s $f0, $f12
    leaf fpu_lt, c.lt.s $f12, $f13
    leaf fpu_le, c.le.s $f12, $f13
    leaf fpu_eq, c.eq.s $f12, $f13
    leaf fpu_mfc1, mfc1 $2, $f12
    leaf fpu_mtc1, mtc1 $5, $f0
    leaf fpu_read_control, cfc1 $2, $31
    leaf fpu_clear_control, ctc1 $0, $31

# Likely branches on C: the slot adds 1 only on the taken path.
    .globl fpu_bc1tl
    .ent fpu_bc1tl
fpu_bc1tl:
    move    $2, $0
    bc1tl   1f
    addiu   $2, $2, 1
    addiu   $2, $2, 10
1:  jr      $ra
    nop
    .end fpu_bc1tl

    .globl fpu_bc1fl
    .ent fpu_bc1fl
fpu_bc1fl:
    move    $2, $0
    bc1fl   1f
    addiu   $2, $2, 1
    addiu   $2, $2, 10
1:  jr      $ra
    nop
    .end fpu_bc1fl

# BC1T reads C before its slot, which compares again.
    .globl fpu_bc1t_old_condition
    .ent fpu_bc1t_old_condition
fpu_bc1t_old_condition:
    move    $2, $0
    bc1t    1f
    c.eq.s  $f12, $f12
    addiu   $2, $2, 10
1:  jr      $ra
    nop
    .end fpu_bc1t_old_condition

# MMI.
    leaf mmi_paddh, paddh $2, $5, $6
    leaf mmi_psrlh15, psrlh $2, $6, 15
    leaf mmi_psrah15, psrah $2, $6, 15
    leaf mmi_psrlh17, psrlh $2, $6, 17
    leaf mmi_pcgth_zero, pcgth $2, $5, $0
    leaf mmi_pminh, pminh $2, $5, $6
    leaf mmi_pmaxh_zero, pmaxh $2, $5, $0
    leaf mmi_ppacb, ppacb $2, $5, $6
    leaf mmi_pextlb_zero, pextlb $2, $0, $6
    leaf mmi_pextub_zero, pextub $2, $0, $6
    leaf mmi_pextlw, pextlw $2, $5, $6
    leaf mmi_pextuw, pextuw $2, $5, $6
    leaf mmi_pcpyld, pcpyld $2, $5, $6
    leaf mmi_pcpyud, pcpyud $2, $5, $6
    leaf mmi_por, por $2, $5, $6
    leaf mmi_pnor, pnor $2, $5, $6

# QFSRV with SA from $a0 (MTSA) or from the byte address in $a0 (MTSAB).
    .globl mmi_qfsrv
    .ent mmi_qfsrv
mmi_qfsrv:
    mtsa    $4
    jr      $ra
    qfsrv   $2, $5, $6
    .end mmi_qfsrv

    .globl mmi_qfsrv_bytes
    .ent mmi_qfsrv_bytes
mmi_qfsrv_bytes:
    mtsab   $4, 0
    jr      $ra
    qfsrv   $2, $5, $6
    .end mmi_qfsrv_bytes

# VU0.
    leaf vu_add_into_vf0, vadd.x $vf0, $vf1, $vf2
    .globl vu_matrix_vector
    .ent vu_matrix_vector
vu_matrix_vector:
    vmulax.xyz  $ACC, $vf4, $vf8x
    vmadday.xyz $ACC, $vf5, $vf8y
    jr      $ra
    vmaddz.xyz  $vf8, $vf6, $vf8z
    .end vu_matrix_vector

    leaf vu_madd_vf0w, vmaddw.xyzw $vf3, $vf1, $vf0w

    .globl vu_dot
    .ent vu_dot
vu_dot:
    vmul.xyz    $vf3, $vf1, $vf1
    vaddy.x     $vf3, $vf3, $vf3y
    jr      $ra
    vaddz.x     $vf3, $vf3, $vf3z
    .end vu_dot

    .globl vu_sqrt
    .ent vu_sqrt
vu_sqrt:
    vsqrt   $Q, $vf1x
    jr      $ra
    cfc2    $2, $vi22
    .end vu_sqrt

    .globl vu_rsqrt_scale
    .ent vu_rsqrt_scale
vu_rsqrt_scale:
    vrsqrt  $Q, $vf0w, $vf1x
    jr      $ra
    vmulq.xyzw  $vf3, $vf2, $Q
    .end vu_rsqrt_scale

    .globl vu_cross
    .ent vu_cross
vu_cross:
    vopmula.xyz $ACC, $vf1, $vf2
    jr      $ra
    vopmsub.xyz $vf3, $vf2, $vf1
    .end vu_cross

    leaf vu_max_x, vmaxx.xyzw $vf3, $vf1, $vf2x
    leaf vu_mini_x, vminix.xyzw $vf3, $vf1, $vf2x
    leaf vu_add_masked, vadd.xz $vf3, $vf1, $vf2

    .globl vu_gpr_roundtrip
    .ent vu_gpr_roundtrip
vu_gpr_roundtrip:
    qmtc2   $5, $vf1
    jr      $ra
    qmfc2   $2, $vf1
    .end vu_gpr_roundtrip

    leaf vu_read_q, cfc2 $2, $vi22
    leaf vu_itof12, vitof12.xyzw $vf3, $vf1
    leaf vu_itof15, vitof15.xyzw $vf3, $vf1
    leaf vu_ftoi4, vftoi4.xyzw $vf3, $vf1

    .globl vu_memory
    .ent vu_memory
vu_memory:
    lqc2    $vf1, 0($4)
    jr      $ra
    sqc2    $vf1, 0($5)
    .end vu_memory
