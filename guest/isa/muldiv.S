# guest/isa/muldiv.S — multiply and divide: v0 = LO, v1 = HI.
#include "isa.inc"
        .text

.macro  md name, op
        func    \name
        \op     $a0, $a1
        mflo    $v0
        mfhi    $v1
        jr      $ra
        nop
        endfunc \name
.endm
        md      t_mult, mult
        md      t_multu, multu

# "div zero, rs, rt" is the bare instruction (the two-operand form is the
# assembler's checking macro).
.macro  dv name, op
        func    \name
        \op     $zero, $a0, $a1
        mflo    $v0
        mfhi    $v1
        jr      $ra
        nop
        endfunc \name
.endm
        dv      t_div, div
        dv      t_divu, divu

# MTHI/MTLO then read back.
        func    t_mthilo
        mthi    $a0
        mtlo    $a1
        mfhi    $v0
        mflo    $v1
        jr      $ra
        nop
        endfunc t_mthilo
