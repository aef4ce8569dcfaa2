# guest/isa/branch.S — branches and jumps with their delay slots. The
# delay slot adds 1 to v0; the path not taken adds 16.
#include "isa.inc"
        .text

.macro  br2 name, op
        func    \name
        li      $v0, 0
        \op     $a0, $a1, 1f
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 16
1:      jr      $ra
        nop
        endfunc \name
.endm
.macro  br1 name, op
        func    \name
        li      $v0, 0
        \op     $a0, 1f
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 16
1:      jr      $ra
        nop
        endfunc \name
.endm
        br2     t_beq, beq
        br2     t_bne, bne
        br1     t_blez, blez
        br1     t_bgtz, bgtz
        br1     t_bltz, bltz
        br1     t_bgez, bgez

# Link variants: v1 = the link register they leave, whether taken or not.
.macro  brl name, op
        func    \name
        move    $t0, $ra
        li      $v0, 0
        site    \name\()_site
        \op     $a0, 1f
        addiu   $v0, $v0, 1
        b       2f
        addiu   $v0, $v0, 16
1:      addiu   $v0, $v0, 256
2:      move    $v1, $ra
        jr      $t0
        nop
        endfunc \name
.endm
        brl     t_bltzal, bltzal
        brl     t_bgezal, bgezal

# The branch reads its operand before the delay slot changes it.
        func    t_branch_reads_first
        li      $v0, 0
        beq     $a0, $zero, 1f
        li      $a0, 0
        addiu   $v0, $v0, 16
1:      jr      $ra
        addiu   $v0, $v0, 1
        endfunc t_branch_reads_first

# J over an instruction.
        func    t_j
        li      $v0, 0
        j       1f
        addiu   $v0, $v0, 1
        addiu   $v0, $v0, 16
1:      jr      $ra
        nop
        endfunc t_j

# JAL: the delay slot runs before the callee; v1 = the return address.
        func    t_jal
        move    $t0, $ra
        li      $v0, 0
        site    t_jal_site
        jal     t_jal_callee
        addiu   $v0, $v0, 7
        jr      $t0
        addiu   $v0, $v0, 100
        endfunc t_jal

        func    t_jal_callee
        move    $v1, $ra
        jr      $ra
        addiu   $v0, $v0, 1
        endfunc t_jal_callee

# JALR into another register: v1 = the link, the callee returns through it.
        func    t_jalr
        move    $t0, $ra
        la      $t2, t_jalr_callee
        li      $v0, 0
        site    t_jalr_site
        jalr    $t1, $t2
        addiu   $v0, $v0, 7
        jr      $t0
        addiu   $v0, $v0, 100
        endfunc t_jalr

        func    t_jalr_callee
        move    $v1, $t1
        jr      $t1
        addiu   $v0, $v0, 1
        endfunc t_jalr_callee

# JR reads its target before the delay slot overwrites the register.
        func    t_jr_reads_first
        move    $t0, $ra
        li      $ra, 0
        jr      $t0
        li      $v0, 3
        endfunc t_jr_reads_first

# A loop: v0 = a0 + (a0 - 1) + ... + 1.
        func    t_loop
        li      $v0, 0
1:      addu    $v0, $v0, $a0
        addiu   $a0, $a0, -1
        bgtz    $a0, 1b
        nop
        jr      $ra
        nop
        endfunc t_loop

# A loop back to the function's own entry: v0 += a0 times.
        func    t_entry_loop
        addiu   $a0, $a0, -1
        bgtz    $a0, t_entry_loop
        addiu   $v0, $v0, 1
        jr      $ra
        nop
        endfunc t_entry_loop

# Calls in a loop with a stack frame: v0 = sum of 2*i + 1 for i < a0.
        func    t_call_loop
        addiu   $sp, $sp, -16
        sw      $ra, 12($sp)
        sw      $s0, 8($sp)
        sw      $s1, 4($sp)
        move    $s0, $zero
        move    $s1, $zero
1:      beq     $s0, $a0, 2f
        nop
        jal     t_twice_plus_one
        move    $a1, $s0
        addu    $s1, $s1, $v0
        b       1b
        addiu   $s0, $s0, 1
2:      move    $v0, $s1
        lw      $ra, 12($sp)
        lw      $s0, 8($sp)
        lw      $s1, 4($sp)
        jr      $ra
        addiu   $sp, $sp, 16
        endfunc t_call_loop

        func    t_twice_plus_one
        sll     $v0, $a1, 1
        jr      $ra
        addiu   $v0, $v0, 1
        endfunc t_twice_plus_one

# A computed jump through a table in read-only data.
        func    t_jump_table
        sll     $t0, $a0, 2
        la      $t1, jump_table
        addu    $t1, $t1, $t0
        lw      $t1, 0($t1)
        nop
        jr      $t1
        nop
        site    t_jump_case0
        jr      $ra
        li      $v0, 100
        site    t_jump_case1
        jr      $ra
        li      $v0, 200
        endfunc t_jump_table

        .section .rodata
        .align  2
jump_table:
        .word   t_jump_case0, t_jump_case1
