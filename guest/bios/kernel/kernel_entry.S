// guest/bios/kernel/kernel_entry.S — the kernel's assembly core.
//
// The exception handler saves the interrupted context into the current
// thread's TCB (the process control block at 0x108 names it), runs the C
// handler on the kernel's own stack, and returns through
// kernel_return_from_exception, which reloads the (possibly different) current
// TCB and ends with JR k0 and RFE in its delay slot. A thread switch is thus
// nothing more than changing the current TCB before the return.

#include "bios_abi.h"

        .set noreorder
        .set noat

// ---- Image header at RAM 0x500: read by the boot code after the copy ----
        .section .kernel_header, "a", @progbits
        .globl kernel_header
        .type kernel_header, @object
kernel_header:
        .word BIOS_KERNEL_MAGIC
        .word kernel_init
        .size kernel_header, . - kernel_header

        .text

// ---- Exception entry (the RAM vector at 0x80 jumps here) ----
        .globl kernel_exception_entry
        .type kernel_exception_entry, @function
        .align 2
kernel_exception_entry:
        lw      $26, BIOS_VAR_PCB($0)
        nop
        lw      $26, 0($26)
        nop
        sw      $1, 12($26)
        sw      $2, 16($26)
        sw      $3, 20($26)
        sw      $4, 24($26)
        sw      $5, 28($26)
        sw      $6, 32($26)
        sw      $7, 36($26)
        sw      $8, 40($26)
        sw      $9, 44($26)
        sw      $10, 48($26)
        sw      $11, 52($26)
        sw      $12, 56($26)
        sw      $13, 60($26)
        sw      $14, 64($26)
        sw      $15, 68($26)
        sw      $16, 72($26)
        sw      $17, 76($26)
        sw      $18, 80($26)
        sw      $19, 84($26)
        sw      $20, 88($26)
        sw      $21, 92($26)
        sw      $22, 96($26)
        sw      $23, 100($26)
        sw      $24, 104($26)
        sw      $25, 108($26)
        sw      $27, 116($26)
        sw      $28, 120($26)
        sw      $29, 124($26)
        sw      $30, 128($26)
        sw      $31, 132($26)
        mfhi    $2
        mflo    $3
        sw      $2, BIOS_TCB_HI($26)
        sw      $3, BIOS_TCB_LO($26)
        mfc0    $2, $12
        mfc0    $3, $13
        sw      $2, BIOS_TCB_SR($26)
        sw      $3, BIOS_TCB_CAUSE($26)
        mfc0    $2, $14
        nop
        sw      $2, BIOS_TCB_EPC($26)
        lui     $29, %hi(kernel_exc_stack_top)
        addiu   $29, $29, %lo(kernel_exc_stack_top)
        jal     kernel_exception
        move    $4, $26
        // kernel_exception leaves through kernel_return_from_exception.
1:      b       1b
        nop
        .size kernel_exception_entry, . - kernel_exception_entry

// ---- B0:17 ReturnFromException: resume the current TCB's context ----
        .globl kernel_return_from_exception
        .type kernel_return_from_exception, @function
        .align 2
kernel_return_from_exception:
        lw      $26, BIOS_VAR_PCB($0)
        nop
        lw      $26, 0($26)
        nop
        lw      $2, BIOS_TCB_HI($26)
        lw      $3, BIOS_TCB_LO($26)
        mthi    $2
        mtlo    $3
        lw      $2, BIOS_TCB_SR($26)
        nop
        mtc0    $2, $12
        lw      $1, 12($26)
        lw      $2, 16($26)
        lw      $3, 20($26)
        lw      $4, 24($26)
        lw      $5, 28($26)
        lw      $6, 32($26)
        lw      $7, 36($26)
        lw      $8, 40($26)
        lw      $9, 44($26)
        lw      $10, 48($26)
        lw      $11, 52($26)
        lw      $12, 56($26)
        lw      $13, 60($26)
        lw      $14, 64($26)
        lw      $15, 68($26)
        lw      $16, 72($26)
        lw      $17, 76($26)
        lw      $18, 80($26)
        lw      $19, 84($26)
        lw      $20, 88($26)
        lw      $21, 92($26)
        lw      $22, 96($26)
        lw      $23, 100($26)
        lw      $24, 104($26)
        lw      $25, 108($26)
        lw      $27, 116($26)
        lw      $28, 120($26)
        lw      $29, 124($26)
        lw      $30, 128($26)
        lw      $31, 132($26)
        lw      $26, BIOS_TCB_EPC($26)
        nop
        jr      $26
        rfe
        .size kernel_return_from_exception, . - kernel_return_from_exception

// ---- Call vectors: t1 = function number, t0/t2 free ----
        .macro DISPATCH name, table, count, unimpl
        .globl \name
        .type \name, @function
        .align 2
\name:
        sltiu   $10, $9, \count
        bne     $10, $0, 1f
        sll     $10, $9, 2
        lui     $10, %hi(\unimpl)
        addiu   $10, $10, %lo(\unimpl)
        jr      $10
        nop
1:      lui     $8, %hi(\table)
        addu    $10, $10, $8
        lw      $10, %lo(\table)($10)
        nop
        jr      $10
        nop
        .size \name, . - \name
        .endm

        DISPATCH kernel_a0_dispatch, BIOS_A0_TABLE, BIOS_A0_COUNT, kernel_unimpl_a0
        DISPATCH kernel_b0_dispatch, k_b0_table, BIOS_B0_COUNT, kernel_unimpl_b0
        DISPATCH kernel_c0_dispatch, k_c0_table, BIOS_C0_COUNT, kernel_unimpl_c0

        .macro UNIMPL name, vector
        .globl \name
        .type \name, @function
        .align 2
\name:
        move    $5, $9
        j       kernel_unimplemented
        addiu   $4, $0, \vector
        .size \name, . - \name
        .endm

        UNIMPL kernel_unimpl_a0, 0xA0
        UNIMPL kernel_unimpl_b0, 0xB0
        UNIMPL kernel_unimpl_c0, 0xC0

// ---- B0:10 ChangeThread(handle) ----
// The SYSCALL saves this thread with its resume point at the JR that follows
// (the runtime saves it at ra, the same place), so the thread later returns
// from ChangeThread with v0 = 1.
        .globl kernel_change_thread
        .type kernel_change_thread, @function
        .align 2
kernel_change_thread:
        lw      $8, BIOS_VAR_TCB($0)
        andi    $4, $4, 0xFFFF
        sll     $9, $4, 7
        sll     $10, $4, 6
        addu    $9, $9, $10
        addu    $5, $8, $9
        addiu   $2, $0, 1
        addiu   $4, $0, BIOS_SYS_CHANGE_THREAD
        syscall
        jr      $31
        nop
        .size kernel_change_thread, . - kernel_change_thread

// ---- A0:13 setjmp / A0:14 longjmp: ra, sp, fp, s0-s7, gp ----
        .globl kernel_setjmp
        .type kernel_setjmp, @function
        .align 2
kernel_setjmp:
        sw      $31, 0($4)
        sw      $29, 4($4)
        sw      $30, 8($4)
        sw      $16, 12($4)
        sw      $17, 16($4)
        sw      $18, 20($4)
        sw      $19, 24($4)
        sw      $20, 28($4)
        sw      $21, 32($4)
        sw      $22, 36($4)
        sw      $23, 40($4)
        sw      $28, 44($4)
        jr      $31
        move    $2, $0
        .size kernel_setjmp, . - kernel_setjmp

        .globl kernel_longjmp
        .type kernel_longjmp, @function
        .align 2
kernel_longjmp:
        lw      $31, 0($4)
        lw      $29, 4($4)
        lw      $30, 8($4)
        lw      $16, 12($4)
        lw      $17, 16($4)
        lw      $18, 20($4)
        lw      $19, 24($4)
        lw      $20, 28($4)
        lw      $21, 32($4)
        lw      $22, 36($4)
        lw      $23, 40($4)
        lw      $28, 44($4)
        jr      $31
        move    $2, $5
        .size kernel_longjmp, . - kernel_longjmp

// ---- A0:43 DoExecute, after the bss is cleared: kernel_exec_enter(header,
// argc, argv) keeps the caller's sp, fp, gp, ra and s0 in the header, sets
// the program's stack (when s_addr is set) and gp, and calls pc0 with a0 =
// argc, a1 = argv. A program that returns gets the caller back, with 1.
// s0 holds the header across the call (the program keeps it, as every
// callee keeps s0). ----
        .globl kernel_exec_enter
        .type kernel_exec_enter, @function
        .align 2
kernel_exec_enter:
        sw      $29, 40($4)
        sw      $30, 44($4)
        sw      $28, 48($4)
        sw      $31, 52($4)
        sw      $16, 56($4)
        move    $16, $4
        lw      $8, 32($16)
        lw      $9, 36($16)
        beq     $8, $0, 1f
        nop
        addu    $29, $8, $9
        move    $30, $29
1:      lw      $28, 4($16)
        lw      $8, 0($16)
        move    $4, $5
        jalr    $8
        move    $5, $6
        lw      $29, 40($16)
        lw      $30, 44($16)
        lw      $28, 48($16)
        lw      $31, 52($16)
        lw      $16, 56($16)
        jr      $31
        addiu   $2, $0, 1
        .size kernel_exec_enter, . - kernel_exec_enter

// ---- Event handler call: the return address after the JALR is the
// DeliverEvent anchor a host can use to run handlers itself. ----
        .globl kernel_call_event_handler
        .type kernel_call_event_handler, @function
        .align 2
kernel_call_event_handler:
        addiu   $29, $29, -24
        sw      $31, 20($29)
        jalr    $4
        nop
deliver_event_ret:
        lw      $31, 20($29)
        addiu   $29, $29, 24
        jr      $31
        nop
        .size kernel_call_event_handler, . - kernel_call_event_handler

// ---- Character output: every character the BIOS prints passes here. A host
// may take the call over at this address (a0 = the character). ----
        .globl bios_tty_putc
        .type bios_tty_putc, @function
        .align 2
bios_tty_putc:
        lui     $8, 0x1F80
        jr      $31
        sb      $4, 0x2023($8)
        .size bios_tty_putc, . - bios_tty_putc

// ---- Program end (a0 = status). A host that watches this address ends the
// run here; otherwise BREAK with the documented code stops the machine. ----
        .globl bios_exit
        .type bios_exit, @function
        .align 2
bios_exit:
        .word   0x0000000D | (BIOS_EXIT_BREAK_CODE << 6)
1:      b       1b
        nop
        .size bios_exit, . - bios_exit

// ---- Status register access for C ----
        .globl kernel_get_sr
        .type kernel_get_sr, @function
        .align 2
kernel_get_sr:
        mfc0    $2, $12
        jr      $31
        nop
        .size kernel_get_sr, . - kernel_get_sr

        .globl kernel_set_sr
        .type kernel_set_sr, @function
        .align 2
kernel_set_sr:
        mtc0    $4, $12
        jr      $31
        nop
        .size kernel_set_sr, . - kernel_set_sr

// ---- RAM vector templates, copied to 0x80, 0xA0, 0xB0 and 0xC0 at boot ----
        .section .rodata.vectors, "a", @progbits
        .globl kernel_vector_templates
        .type kernel_vector_templates, @object
        .align 2
kernel_vector_templates:
        lui     $26, %hi(kernel_exception_entry)
        addiu   $26, $26, %lo(kernel_exception_entry)
        jr      $26
        nop
        lui     $8, %hi(kernel_a0_dispatch)
        addiu   $8, $8, %lo(kernel_a0_dispatch)
        jr      $8
        nop
        lui     $8, %hi(kernel_b0_dispatch)
        addiu   $8, $8, %lo(kernel_b0_dispatch)
        jr      $8
        nop
        lui     $8, %hi(kernel_c0_dispatch)
        addiu   $8, $8, %lo(kernel_c0_dispatch)
        jr      $8
        nop
        .size kernel_vector_templates, . - kernel_vector_templates

// ---- The exception handler's stack ----
        .section .bss.exc_stack, "aw", @nobits
        .align 3
kernel_exc_stack:
        .space 2032
kernel_exc_stack_top:
        .space 16
