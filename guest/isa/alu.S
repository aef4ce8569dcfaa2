# guest/isa/alu.S — ALU, shift, LUI and set-on-less-than instructions.
#include "isa.inc"
        .text

.macro  rtype name, op
        func    \name
        \op     $v0, $a0, $a1
        jr      $ra
        nop
        endfunc \name
.endm

.macro  shift name, op, sa
        func    \name
        \op     $v0, $a0, \sa
        jr      $ra
        nop
        endfunc \name
.endm

.macro  itype name, op, imm
        func    \name
        \op     $v0, $a0, \imm
        jr      $ra
        nop
        endfunc \name
.endm

        rtype   t_addu, addu
        rtype   t_subu, subu
        rtype   t_and, and
        rtype   t_or, or
        rtype   t_xor, xor
        rtype   t_nor, nor
        rtype   t_slt, slt
        rtype   t_sltu, sltu
        rtype   t_sllv, sllv
        rtype   t_srlv, srlv
        rtype   t_srav, srav

        shift   t_sll0, sll, 0
        shift   t_sll1, sll, 1
        shift   t_sll31, sll, 31
        shift   t_srl1, srl, 1
        shift   t_srl31, srl, 31
        shift   t_sra1, sra, 1
        shift   t_sra31, sra, 31

        itype   t_addiu_m1, addiu, -1
        itype   t_addiu_p7fff, addiu, 0x7FFF
        itype   t_slti_m1, slti, -1
        itype   t_slti_p1, slti, 1
        itype   t_sltiu_m1, sltiu, -1
        itype   t_sltiu_p1, sltiu, 1
        itype   t_andi_ffff, andi, 0xFFFF
        itype   t_ori_8000, ori, 0x8000
        itype   t_xori_ffff, xori, 0xFFFF

        func    t_lui
        lui     $v0, 0x8001
        jr      $ra
        ori     $v0, $v0, 0x2345
        endfunc t_lui

# Writes to r0 are lost: v0 = r0 after adding into it.
        func    t_r0_dest
        addu    $zero, $a0, $a1
        lui     $zero, 0x1234
        jr      $ra
        or      $v0, $zero, $zero
        endfunc t_r0_dest

# Trapping arithmetic: v0 keeps 0x5A5A when the operation overflows.
.macro  trap3 name, op
        func    \name
        li      $v0, 0x5A5A
        site    \name\()_site
        \op     $v0, $a0, $a1
        jr      $ra
        nop
        endfunc \name
.endm
        trap3   t_add, add
        trap3   t_sub, sub

        func    t_addi_p1
        li      $v0, 0x5A5A
        site    t_addi_p1_site
        addi    $v0, $a0, 1
        jr      $ra
        nop
        endfunc t_addi_p1

        func    t_addi_m1
        li      $v0, 0x5A5A
        site    t_addi_m1_site
        addi    $v0, $a0, -1
        jr      $ra
        nop
        endfunc t_addi_m1
