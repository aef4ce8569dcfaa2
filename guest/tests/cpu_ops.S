// guest/tests/cpu_ops.S — one small function per instruction under test, so
// the compiler can neither fold nor reorder what the CPU test checks.
// Arguments arrive in a0..a3, the result leaves in v0.

        .set noreorder
        .set noat
        .text

        .macro FN name
        .globl \name
        .type \name, @function
        .align 2
\name:
        .endm
        .macro END name
        .size \name, . - \name
        .endm

// ---- Three-register ALU and shifts: v0 = a0 op a1 ----
        .macro RRR name, insn
        FN \name
        \insn   $2, $4, $5
        jr      $31
        nop
        END \name
        .endm

        RRR op_addu, addu
        RRR op_subu, subu
        RRR op_add, add
        RRR op_sub, sub
        RRR op_and, and
        RRR op_or, or
        RRR op_xor, xor
        RRR op_nor, nor
        RRR op_slt, slt
        RRR op_sltu, sltu

// Variable shifts take the amount from the second operand: v0 = a0 op a1.
        .macro SHV name, insn
        FN \name
        \insn   $2, $4, $5
        jr      $31
        nop
        END \name
        .endm

        SHV op_sllv, sllv
        SHV op_srlv, srlv
        SHV op_srav, srav

// ---- Immediate forms: v0 = a0 op imm (the immediate is in the name) ----
        FN op_addiu_m1
        addiu   $2, $4, -1
        jr      $31
        nop
        END op_addiu_m1

        FN op_addi_7fff
        addi    $2, $4, 0x7FFF
        jr      $31
        nop
        END op_addi_7fff

        FN op_andi_ff0f
        andi    $2, $4, 0xFF0F
        jr      $31
        nop
        END op_andi_ff0f

        FN op_ori_8001
        ori     $2, $4, 0x8001
        jr      $31
        nop
        END op_ori_8001

        FN op_xori_ffff
        xori    $2, $4, 0xFFFF
        jr      $31
        nop
        END op_xori_ffff

        FN op_slti_m5
        slti    $2, $4, -5
        jr      $31
        nop
        END op_slti_m5

        FN op_sltiu_m1
        sltiu   $2, $4, -1
        jr      $31
        nop
        END op_sltiu_m1

        FN op_lui_8765
        lui     $2, 0x8765
        jr      $31
        nop
        END op_lui_8765

        FN op_sll_4
        sll     $2, $4, 4
        jr      $31
        nop
        END op_sll_4

        FN op_srl_31
        srl     $2, $4, 31
        jr      $31
        nop
        END op_srl_31

        FN op_sra_8
        sra     $2, $4, 8
        jr      $31
        nop
        END op_sra_8

// ---- Multiply and divide: out[0] = hi, out[1] = lo (a2 = out) ----
        .macro MULDIV name, insn, operands
        FN \name
        \insn   \operands
        mfhi    $8
        mflo    $9
        sw      $8, 0($6)
        jr      $31
        sw      $9, 4($6)
        END \name
        .endm

// "div $0, a, b" is the bare instruction, without the assembler's checks.
        MULDIV op_mult, mult, "$4, $5"
        MULDIV op_multu, multu, "$4, $5"
        MULDIV op_div, div, "$0, $4, $5"
        MULDIV op_divu, divu, "$0, $4, $5"

// MTHI/MTLO then MFHI/MFLO: v0 = hi ^ lo after hi = a0, lo = a1.
        FN op_mthi_mtlo
        mthi    $4
        mtlo    $5
        mfhi    $8
        mflo    $9
        jr      $31
        xor     $2, $8, $9
        END op_mthi_mtlo

// ---- Loads and stores: a0 = address, a1 = value or old register ----
        FN op_lb
        lb      $2, 0($4)
        jr      $31
        nop
        END op_lb
        FN op_lbu
        lbu     $2, 0($4)
        jr      $31
        nop
        END op_lbu
        FN op_lh
        lh      $2, 0($4)
        jr      $31
        nop
        END op_lh
        FN op_lhu
        lhu     $2, 0($4)
        jr      $31
        nop
        END op_lhu
        FN op_lw
        lw      $2, 0($4)
        jr      $31
        nop
        END op_lw
        FN op_sb
        jr      $31
        sb      $5, 0($4)
        END op_sb
        FN op_sh
        jr      $31
        sh      $5, 0($4)
        END op_sh
        FN op_sw
        jr      $31
        sw      $5, 0($4)
        END op_sw
        FN op_lwl
        move    $2, $5
        lwl     $2, 0($4)
        jr      $31
        nop
        END op_lwl
        FN op_lwr
        move    $2, $5
        lwr     $2, 0($4)
        jr      $31
        nop
        END op_lwr
        FN op_swl
        jr      $31
        swl     $5, 0($4)
        END op_swl
        FN op_swr
        jr      $31
        swr     $5, 0($4)
        END op_swr
// A negative offset from the base.
        FN op_lw_minus4
        lw      $2, -4($4)
        jr      $31
        nop
        END op_lw_minus4

// ---- Conditional branches: v0 = 1 when taken, 3 when not (the delay slot
// always adds 1, the fall-through path adds 2). ----
        .macro BR2 name, insn
        FN \name
        move    $2, $0
        \insn   $4, $5, 1f
        addiu   $2, $2, 1
        addiu   $2, $2, 2
1:      jr      $31
        nop
        END \name
        .endm
        .macro BR1 name, insn
        FN \name
        move    $2, $0
        \insn   $4, 1f
        addiu   $2, $2, 1
        addiu   $2, $2, 2
1:      jr      $31
        nop
        END \name
        .endm

        BR2 op_beq, beq
        BR2 op_bne, bne
        BR1 op_blez, blez
        BR1 op_bgtz, bgtz
        BR1 op_bltz, bltz
        BR1 op_bgez, bgez

// Branch-and-link: as above, plus 0x10 when ra holds the address after the
// delay slot (written whether or not the branch is taken).
        .macro BRAL name, insn
        FN \name
        move    $12, $31
        move    $2, $0
        \insn   $4, 1f
        addiu   $2, $2, 1
2:      addiu   $2, $2, 2
1:      lui     $8, %hi(2b)
        addiu   $8, $8, %lo(2b)
        bne     $8, $31, 3f
        nop
        ori     $2, $2, 0x10
3:      jr      $12
        nop
        END \name
        .endm

        BRAL op_bltzal, bltzal
        BRAL op_bgezal, bgezal

// J within a function: v0 = 1 (the skipped instruction would add 4).
        FN op_j
        move    $2, $0
        j       1f
        addiu   $2, $2, 1
        addiu   $2, $2, 4
1:      jr      $31
        nop
        END op_j

// JAL to a leaf and JALR through t9 with the link in t1: v0 = sum of what
// both callees add plus the delay slots; 0x100 marks a wrong link register.
        FN op_jal_jalr
        move    $12, $31
        move    $2, $0
        jal     jal_leaf
        addiu   $2, $2, 1
3:      lui     $8, %hi(3b)
        addiu   $8, $8, %lo(3b)
        beq     $8, $13, 1f
        nop
        ori     $2, $2, 0x100
1:      lui     $25, %hi(jalr_leaf)
        addiu   $25, $25, %lo(jalr_leaf)
        jalr    $9, $25
        addiu   $2, $2, 2
4:      lui     $8, %hi(4b)
        addiu   $8, $8, %lo(4b)
        beq     $8, $13, 2f
        nop
        ori     $2, $2, 0x100
2:      jr      $12
        nop
        END op_jal_jalr

        FN jal_leaf
        move    $13, $31
        jr      $31
        addiu   $2, $2, 0x10
        END jal_leaf

        FN jalr_leaf
        move    $13, $9
        jr      $9
        addiu   $2, $2, 0x20
        END jalr_leaf

// A register written in the delay slot of a JR is seen at the target.
        FN op_jr_delay
        move    $2, $0
        lui     $8, %hi(1f)
        addiu   $8, $8, %lo(1f)
        jr      $8
        addiu   $2, $0, 7
        addiu   $2, $2, 100
1:      jr      $31
        nop
        END op_jr_delay

// A backward loop: v0 = sum 1..a0.
        FN op_loop_sum
        move    $2, $0
        beq     $4, $0, 2f
        nop
1:      addu    $2, $2, $4
        addiu   $4, $4, -1
        bne     $4, $0, 1b
        nop
2:      jr      $31
        nop
        END op_loop_sum
