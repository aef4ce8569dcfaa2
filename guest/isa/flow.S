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
