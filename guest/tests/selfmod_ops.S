// guest/tests/selfmod_ops.S — functions whose instructions the self-modifying
// code test rewrites at run time. Each starts as shown; the test patches the
// word at the named label, flushes the instruction cache and calls again.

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

// v0 = 1 (patched: v0 = 2).
FN selfmod_value
        .globl selfmod_value_site
selfmod_value_site:
        addiu   $v0, $zero, 1
        jr      $ra
        nop
END selfmod_value

// v0 = a0 * 3 by a loop (patched: a0 * 5).
FN selfmod_loop
        move    $v0, $zero
1:
        .globl selfmod_loop_site
selfmod_loop_site:
        addiu   $v0, $v0, 3
        addiu   $a0, $a0, -1
        bgtz    $a0, 1b
        nop
        jr      $ra
        nop
END selfmod_loop

// v0 = selfmod_helper(7) = 107 (patched: the argument is 9).
FN selfmod_calls
        addiu   $sp, $sp, -8
        sw      $ra, 4($sp)
        .globl selfmod_calls_site
selfmod_calls_site:
        addiu   $a0, $zero, 7
        jal     selfmod_helper
        nop
        lw      $ra, 4($sp)
        addiu   $sp, $sp, 8
        jr      $ra
        nop
END selfmod_calls

// v0 = a0 + 100; never patched.
FN selfmod_helper
        jr      $ra
        addiu   $v0, $a0, 100
END selfmod_helper
