// guest/tests/cop_ops.S — coprocessor instructions the console refuses or
// ignores, each
// at a known address (cop_sites), outside a delay slot or in the delay slot
// of the function's JR RA:
//
//   cop_mfc1()        MFC1 v0, $0 (the PlayStation has no COP1);
//   cop_lwc3(a0)      LWC3 $0, 0(a0) (nor a COP3);
//   cop_tlbr()        TLBR, a COP0 operation the CPU does not have;
//   cop_cop0_cmd()    an undefined COP0 command (0x43E00000);
//   cop_lwc0(a0)      LWC0 $0, 0(a0);
//   cop_swc0(a0)      SWC0 $0, 0(a0);
//   cop_mtc2(a0)      MTC2 a0 to IR1;
//   cop_rtps()        RTPS;
//   cop_mfc1_slot()   JR RA with MFC1 in its delay slot;
//   cop_mtc2_slot(a0) JR RA with MTC2 a0 to IR1 in its delay slot.
//
// Each returns v0 = 0x600D unless the refused instruction changed it.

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

FN cop_mfc1
        li      $2, 0x600D
site_mfc1:
        .word   0x44020000              # mfc1 v0, $0
        nop
        jr      $31
        nop
END cop_mfc1

FN cop_lwc3
        li      $2, 0x600D
site_lwc3:
        .word   0xCC800000              # lwc3 $0, 0(a0)
        jr      $31
        nop
END cop_lwc3

FN cop_tlbr
        li      $2, 0x600D
site_tlbr:
        .word   0x42000001              # tlbr
        jr      $31
        nop
END cop_tlbr

FN cop_cop0_cmd
        li      $2, 0x600D
site_cop0_cmd:
        .word   0x43E00000              # COP0 command 0x1E00000
        jr      $31
        nop
END cop_cop0_cmd

FN cop_lwc0
        li      $2, 0x600D
site_lwc0:
        .word   0xC0800000              # lwc0 $0, 0(a0)
        jr      $31
        nop
END cop_lwc0

FN cop_swc0
        li      $2, 0x600D
site_swc0:
        .word   0xE0800000              # swc0 $0, 0(a0)
        jr      $31
        nop
END cop_swc0

FN cop_mtc2
        li      $2, 0x600D
site_mtc2:
        mtc2    $4, $9
        nop
        jr      $31
        nop
END cop_mtc2

FN cop_rtps
        li      $2, 0x600D
site_rtps:
        .word   0x4A180001              # RTPS
        nop
        jr      $31
        nop
END cop_rtps

FN cop_mfc1_slot
        li      $2, 0x600D
site_mfc1_slot:
        jr      $31
        .word   0x44020000              # mfc1 v0, $0
END cop_mfc1_slot

FN cop_mtc2_slot
        li      $2, 0x600D
site_mtc2_slot:
        jr      $31
        mtc2    $4, $9
END cop_mtc2_slot

// The faulting instruction of each (for the delay-slot ones: its JR).
        .section .rodata
        .align 2
        .globl cop_sites
cop_sites:
        .word   site_mfc1, site_lwc3, site_tlbr, site_mtc2, site_rtps, site_mfc1_slot, site_mtc2_slot
        .word   site_cop0_cmd, site_lwc0, site_swc0
