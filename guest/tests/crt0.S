// guest/tests/crt0.S — program start: clear .bss, run main, exit with its
// result.

        .set noreorder
        .section .text.start, "ax", @progbits
        .globl _start
        .type _start, @function
_start:
        lui     $8, %hi(__bss_start)
        addiu   $8, $8, %lo(__bss_start)
        lui     $9, %hi(__bss_end)
        addiu   $9, $9, %lo(__bss_end)
1:      sltu    $10, $8, $9
        beq     $10, $0, 2f
        nop
        sw      $0, 0($8)
        b       1b
        addiu   $8, $8, 4
2:      jal     main
        nop
        jal     exit
        move    $4, $2
3:      b       3b
        nop
        .size _start, . - _start
