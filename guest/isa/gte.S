# guest/isa/gte.S — moves to and from the geometry coprocessor and one
# command.
#include "isa.inc"
        .text

.macro  mtmf name, reg
        func    \name
        mtc2    $a0, $\reg
        nop
        nop
        mfc2    $v0, $\reg
        nop
        jr      $ra
        nop
        endfunc \name
.endm
        mtmf    t_gte_data0, 0
        mtmf    t_gte_data1, 1
        mtmf    t_gte_data7, 7
        mtmf    t_gte_data9, 9

# The colour register the GTE builds from IR1..IR3 (read directly).
        func    t_gte_irgb
        mtc2    $a0, $9
        mtc2    $a1, $10
        mtc2    $a2, $11
        nop
        mfc2    $v0, $28
        nop
        jr      $ra
        nop
        endfunc t_gte_irgb

        func    t_gte_read9
        mfc2    $v0, $9
        nop
        jr      $ra
        nop
        endfunc t_gte_read9

.macro  ctcf name, reg
        func    \name
        ctc2    $a0, $\reg
        nop
        nop
        cfc2    $v0, $\reg
        nop
        jr      $ra
        nop
        endfunc \name
.endm
        ctcf    t_gte_ctrl0, 0
        ctcf    t_gte_ctrl4, 4

        func    t_gte_lwc2
        lwc2    $9, 0($a0)
        nop
        nop
        mfc2    $v0, $9
        nop
        jr      $ra
        nop
        endfunc t_gte_lwc2

        func    t_gte_swc2
        mtc2    $a1, $7
        nop
        nop
        swc2    $7, 0($a0)
        jr      $ra
        nop
        endfunc t_gte_swc2

# SQR: MAC1..3 = IR1..3 squared.
        func    t_gte_sqr
        mtc2    $a0, $9
        mtc2    $a1, $10
        mtc2    $a2, $11
        nop
        c2      0x28
        nop
        nop
        mfc2    $v0, $25
        mfc2    $v1, $27
        nop
        jr      $ra
        nop
        endfunc t_gte_sqr

# Registers whose writes have rules of their own, written from the delay
# slot of a JR as a table of register accessors writes them.
        mtmf    t_gte_data15, 15
        ctcf    t_gte_ctrl20, 20
        ctcf    t_gte_ctrl31, 31

        func    t_gte_slot
        jr      $ra
        mtc2    $a0, $28
        endfunc t_gte_slot

# SXYP pushes the screen FIFO: v0 = SXY1, v1 = SXY2 after two pushes.
        func    t_gte_sxyp
        mtc2    $a0, $15
        mtc2    $a1, $15
        nop
        mfc2    $v0, $13
        mfc2    $v1, $14
        nop
        jr      $ra
        nop
        endfunc t_gte_sxyp

# IRGB sets IR1-IR3; writes to ORGB and LZCR change nothing:
# v0 = IR2, v1 = ORGB after ORGB = a1, a2 written to LZCR after LZCS = a0.
        func    t_gte_irgb_write
        mtc2    $a0, $28
        mtc2    $a1, $29
        mtc2    $a0, $30
        mtc2    $a2, $31
        nop
        mfc2    $v0, $10
        mfc2    $v1, $29
        nop
        jr      $ra
        nop
        endfunc t_gte_irgb_write

        func    t_gte_read31
        mfc2    $v0, $31
        nop
        jr      $ra
        nop
        endfunc t_gte_read31
