# guest/common/crt0.S — start of our own PS-X EXE programs: clears the bss,
# calls main and returns to whoever started the program with main's result
# in v0 (the loader's ra and sp are kept).
        .set    noreorder
        .section .text.start, "ax", @progbits
        .globl  _start
        .type   _start, @function
_start:
        addiu   $sp, $sp, -24
        sw      $ra, 20($sp)
        la      $t0, __bss_start
        la      $t1, _end
1:      beq     $t0, $t1, 2f
        nop
        sw      $zero, 0($t0)
        b       1b
        addiu   $t0, $t0, 4
2:      jal     main
        nop
        lw      $ra, 20($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 24
        .size   _start, . - _start
