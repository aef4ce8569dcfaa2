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
