# guest/isa/mem.S — loads and stores: a0 = address, a1 = value or old register.
#include "isa.inc"
        .text

.macro  ld name, op
        func    \name
        move    $v0, $a1
        site    \name\()_site
        \op     $v0, 0($a0)
        jr      $ra
        nop
        endfunc \name
.endm
        ld      t_lb, lb
        ld      t_lbu, lbu
        ld      t_lh, lh
        ld      t_lhu, lhu
        ld      t_lw, lw
        ld      t_lwl, lwl
        ld      t_lwr, lwr

.macro  st name, op
        func    \name
        site    \name\()_site
        \op     $a1, 0($a0)
        jr      $ra
        nop
        endfunc \name
.endm
        st      t_sb, sb
        st      t_sh, sh
        st      t_sw, sw
        st      t_swl, swl
        st      t_swr, swr

# Offsets on both sides of the base register.
        func    t_lw_offsets
        lw      $v0, 4($a0)
        lw      $v1, -4($a0)
        jr      $ra
        nop
        endfunc t_lw_offsets

# An unaligned word through the usual LWL/LWR and SWL/SWR pairs:
# v0 = word at a0, then that word is stored at a1.
        func    t_unaligned_copy
        lwl     $v0, 3($a0)
        lwr     $v0, 0($a0)
        swl     $v0, 3($a1)
        swr     $v0, 0($a1)
        jr      $ra
        nop
        endfunc t_unaligned_copy

# A load in the delay slot of another load to the same register.
        func    t_load_pair
        lw      $v0, 0($a0)
        lw      $v0, 4($a0)
        jr      $ra
        nop
        endfunc t_load_pair
