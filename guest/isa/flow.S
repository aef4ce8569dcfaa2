# guest/isa/flow.S — shared code, fall-through into the next function,
# SYSCALL, BREAK and the system-control coprocessor.
#include "isa.inc"
        .text

# Two entries into one body: t_outer (v0 = a0 + 3) and t_inner (v0 += 2).
        func    t_outer
        addiu   $v0, $a0, 1
        func    t_inner
        addiu   $v0, $v0, 2
        jr      $ra
        nop
        endfunc t_inner
        endfunc t_outer

# t_fall_a ends without a jump and runs on into t_fall_b.
        func    t_fall_a
        addiu   $v0, $a0, 1
        endfunc t_fall_a
        func    t_fall_b
        addiu   $v0, $v0, 10
        jr      $ra
        nop
        endfunc t_fall_b

# SYSCALL with a0 = 1 (enter critical section) continues after it.
        func    t_syscall
        li      $v0, 0x77
        syscall
        addiu   $v1, $zero, 5
        jr      $ra
        nop
        endfunc t_syscall

        func    t_break
        nop
        site    t_break_site
        break   0x123
        jr      $ra
        nop
        endfunc t_break

# Coprocessor instructions the console refuses or passes over: MFC1 (no
# COP1) and a TLB read (COP0 function 1, no TLB: does nothing).
        func    t_cop1
        nop
        site    t_cop1_site
        .word   0x44020000              # mfc1 v0, $0
        jr      $ra
        nop
        endfunc t_cop1

        func    t_tlbr
        nop
        site    t_tlbr_site
        .word   0x42000001              # tlbr
        jr      $ra
        nop
        endfunc t_tlbr

# SR = a0, then IR1 = a1 from the delay slot of the return: refused while
# SR.CU2 is clear.
        func    t_gte_disabled
        mtc0    $a0, $12
        nop
        site    t_gte_disabled_site
        jr      $ra
        mtc2    $a1, $9
        endfunc t_gte_disabled

# RFE pops the interrupt-enable and mode stack of SR: v0 = the new SR.
        func    t_rfe
        mtc0    $a0, $12
        nop
        rfe
        mfc0    $v0, $12
        nop
        jr      $ra
        nop
        endfunc t_rfe

        func    t_cop0_move
        mtc0    $a0, $14
        mfc0    $v0, $14
        nop
        jr      $ra
        nop
        endfunc t_cop0_move

# The program's entry point (the tests call the functions directly).
        func    _start
        jr      $ra
        nop
        endfunc _start
