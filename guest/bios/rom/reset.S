// guest/bios/rom/reset.S — reset vector, ROM identification, the exception
// entry used while SR.BEV is set, and the instruction-cache flush.

#include "bios_abi.h"

        .set noreorder
        .set noat

// ---- 0xBFC00000: reset ----
        .section .text.reset, "ax", @progbits
        .globl rom_reset
        .type rom_reset, @function
rom_reset:
        lui     $8, 0x0040              # SR: BEV set, interrupts and caches off
        mtc0    $8, $12
        mtc0    $0, $13
        lui     $8, 0x1F80
        ori     $9, $0, 0x0B88          # RAM size: 2 MiB, mirrored to 8 MiB
        sw      $9, 0x1060($8)
        lui     $29, 0x801F             # boot stack at the top of RAM
        ori     $29, $29, 0xFF00
        jal     rom_boot
        nop
1:      b       1b
        nop
        .size rom_reset, . - rom_reset

// ---- 0xBFC00100: identification ----
        .section .rodata.romid, "a", @progbits
        .globl rom_ident
        .type rom_ident, @object
rom_ident:
        .asciz  "Quorvalen built-in BIOS 1"
        .size rom_ident, . - rom_ident

// ---- 0xBFC00180: exceptions while BEV = 1 (early boot only) ----
// Interrupts are off until the kernel's RAM vector is in place, so only a
// SYSCALL can arrive here: it resumes after the SYSCALL, anything else at
// EPC.
        .section .text.bev, "ax", @progbits
        .globl rom_bev_exception
        .type rom_bev_exception, @function
rom_bev_exception:
        mfc0    $26, $13
        mfc0    $27, $14
        andi    $26, $26, 0x7C
        xori    $26, $26, 0x20
        bne     $26, $0, 1f
        nop
        addiu   $27, $27, 4
1:      move    $26, $27
        jr      $26
        rfe
        .size rom_bev_exception, . - rom_bev_exception

// ---- A0:44 FlushCache: invalidate all 256 instruction-cache lines ----
// Runs from the ROM (uncached), as it must while the cache is isolated. The
// cache control register is set to tag-test mode before isolating, then each
// line's tag is written with zero (no valid words); no other store may happen
// while SR.IsC is set.
        .text
        .globl rom_flush_cache
        .type rom_flush_cache, @function
        .align 2
rom_flush_cache:
        mfc0    $8, $12
        lui     $9, 0xFFFE
        ori     $10, $0, 0x0804
        sw      $10, 0x130($9)
        lui     $10, 0x0001
        mtc0    $10, $12
        nop
        nop
        move    $11, $0
        ori     $12, $0, 0x1000
1:      sw      $0, 0($11)
        addiu   $11, $11, 16
        bne     $11, $12, 1b
        nop
        mtc0    $8, $12
        nop
        nop
        lui     $10, 0x0001
        ori     $10, $10, 0xE988
        sw      $10, 0x130($9)
        jr      $31
        nop
        .size rom_flush_cache, . - rom_flush_cache

// ---- Status register access for the boot code ----
        .globl rom_set_sr
        .type rom_set_sr, @function
        .align 2
rom_set_sr:
        mtc0    $4, $12
        jr      $31
        nop
        .size rom_set_sr, . - rom_set_sr

// ---- rom_run_on_stack(sp, fn): continues in fn on another stack; the
// caller's frame is left behind for good ----
        .globl rom_run_on_stack
        .type rom_run_on_stack, @function
        .align 2
rom_run_on_stack:
        jr      $5
        move    $29, $4
        .size rom_run_on_stack, . - rom_run_on_stack
