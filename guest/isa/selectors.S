# guest/isa/selectors.S — instructions at immediate-selector sites, at the
# fixed addresses selectors.toml names (the text starts at 0x80010000): an
# ALU immediate, a load offset, a store offset and an ALU immediate in a
# delay slot. The translator checks each site's word against the toml.
#include "isa.inc"
        .text

        func    t_sel_addiu             # 0x80010000: addiu v0, a0, 5
        addiu   $v0, $a0, 5
        jr      $ra
        nop
        endfunc t_sel_addiu

        func    t_sel_lw                # 0x8001000C: lw v0, 4(a0)
        lw      $v0, 4($a0)
        jr      $ra
        nop
        endfunc t_sel_lw

        func    t_sel_sw                # 0x80010018: sw a1, 0(a0)
        sw      $a1, 0($a0)
        jr      $ra
        nop
        endfunc t_sel_sw

        func    t_sel_slot              # 0x80010024: jr ra; addiu v0, zero, 1
        jr      $ra
        addiu   $v0, $zero, 1
        endfunc t_sel_slot
