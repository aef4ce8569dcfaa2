# guest/isa/minibios/minibios.S — the ROM code copies the kernel and the
# shell into RAM, calls into both and returns to whoever started it:
# RAM 0x100 = k_add (2, 3), RAM 0x104 = what the shell computed.
#include "../isa.inc"

.macro  copy rom, ram, words
        li      $t0, \rom
        li      $t1, \ram
        li      $t2, \words
1:      lw      $t3, 0($t0)
        addiu   $t0, $t0, 4
        sw      $t3, 0($t1)
        addiu   $t2, $t2, -1
        bnez    $t2, 1b
        addiu   $t1, $t1, 4
.endm

        .section .rom.text, "ax", @progbits
        func    reset
        move    $s7, $ra
        copy    0xBFC01000, 0xA0000500, 64
        copy    0xBFC02000, 0xA0030000, 64
        li      $a0, 2
        li      $a1, 3
        li      $t9, 0x500
        jalr    $t9
        nop
        sw      $v0, 0x100($zero)
        li      $t9, 0x80030000
        jalr    $t9
        nop
        jr      $s7
        nop
        endfunc reset

        .section .kernel.text, "ax", @progbits
        func    k_add
        jr      $ra
        addu    $v0, $a0, $a1
        endfunc k_add

# v0 = a0 + (a0 - 1) + ... + 1
        func    k_sum
        move    $v0, $zero
1:      addu    $v0, $v0, $a0
        addiu   $a0, $a0, -1
        bgtz    $a0, 1b
        nop
        jr      $ra
        nop
        endfunc k_sum

        .section .shell.text, "ax", @progbits
        func    shell_main
        addiu   $sp, $sp, -8
        sw      $ra, 4($sp)
        li      $a0, 10
        la      $t9, k_sum
        jalr    $t9
        nop
        sw      $v0, 0x104($zero)
        lw      $ra, 4($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 8
        endfunc shell_main
