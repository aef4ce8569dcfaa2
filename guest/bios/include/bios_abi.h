/* guest/bios/include/bios_abi.h — the fixed facts of the built-in BIOS.
 *
 * Shared by the BIOS itself (MIPS, C and assembly), the guest programs that
 * call it and the host tools and tests that check the ROM. Plain macros only,
 * so it compiles as C, C++ and preprocessed assembly.
 *
 * ROM (524,288 bytes at 0xBFC00000):
 *   0x00000  reset code (0xBFC00000), ROM identification at 0x100, the
 *            exception entry for BEV=1 at 0x180, boot code and FlushCache
 *   0x10000  kernel image: copied to RAM 0x500; its code and read-only data
 *            form the verified window, its initialised data follows
 *   0x20000  shell image: copied to 0x80030000 and called there
 * RAM (physical):
 *   0x0000-0x007F  free; 0x48 stays unused (the runtime's exception sentinel)
 *   0x0080         exception vector   LUI k0,hi; ADDIU k0,k0,lo; JR k0; NOP
 *   0x00A0/B0/C0   call vectors       LUI t0,hi; ADDIU t0,t0,lo; JR t0; NOP
 *   0x0100-0x017F  kernel variables (pointer, size pairs)
 *   0x0200-0x04FF  A0 function table (192 entries)
 *   0x0500-        kernel code, then its data, arrays and stacks (< 0x10000)
 *   0x30000-       the shell while it runs
 */
#ifndef QV_BIOS_ABI_H
#define QV_BIOS_ABI_H

#define BIOS_ROM_BASE 0xBFC00000
#define BIOS_ROM_BYTES 0x80000
#define BIOS_ROM_ID_OFFSET 0x100      /* ASCII identification text */
#define BIOS_BEV_ENTRY 0xBFC00180     /* exception entry while SR.BEV = 1 */

#define BIOS_KERNEL_RAM_LO 0x00000500 /* the kernel runs here (KUSEG) */
#define BIOS_KERNEL_ROM_OFF 0x00010000
#define BIOS_KERNEL_RAM_LIMIT 0x00010000 /* kernel code, data and stacks end below */
#define BIOS_SHELL_RAM 0x80030000     /* the shell runs here (KSEG0) */
#define BIOS_SHELL_ENTRY_PHYS 0x00030000
#define BIOS_SHELL_ROM_OFF 0x00020000
#define BIOS_SHELL_MAX_BYTES 0x00060000

/* First words of the kernel image (RAM 0x500): magic, then the address of
 * kernel_init (called once by the boot code after the copy). */
#define BIOS_KERNEL_MAGIC 0x4E4B5651  /* "QVKN" */

/* RAM vectors and tables. */
#define BIOS_EXC_VECTOR 0x80
#define BIOS_A0_VECTOR 0xA0
#define BIOS_B0_VECTOR 0xB0
#define BIOS_C0_VECTOR 0xC0
#define BIOS_SENTINEL 0x48
#define BIOS_A0_TABLE 0x200
#define BIOS_A0_COUNT 0xC0
#define BIOS_B0_COUNT 0x60
#define BIOS_C0_COUNT 0x20
/* A0 function the kernel calls (through the table) for every exception it
 * does not resolve itself; a program may replace the table entry. */
#define BIOS_A0_UNRESOLVED_EXCEPTION 0x40

/* Kernel variables: pairs of (address, size in bytes). */
#define BIOS_VAR_EXCB 0x100           /* interrupt handler chains, 4 priorities */
#define BIOS_VAR_EXCB_SIZE 0x104
#define BIOS_VAR_PCB 0x108            /* process control block: word 0 = current TCB */
#define BIOS_VAR_PCB_SIZE 0x10C
#define BIOS_VAR_TCB 0x110            /* thread control block array */
#define BIOS_VAR_TCB_SIZE 0x114
#define BIOS_VAR_EVCB 0x120           /* event control block array */
#define BIOS_VAR_EVCB_SIZE 0x124
#define BIOS_VAR_AREA_BYTES 0x80      /* 0x100-0x17F are written at boot */

/* Thread control block, 192 bytes. */
#define BIOS_TCB_BYTES 192
#define BIOS_TCB_STATUS 0             /* 0x1000 free, 0x4000 in use */
#define BIOS_TCB_MODE 4
#define BIOS_TCB_REGS 8               /* r0..r31 at 8 + 4n */
#define BIOS_TCB_EPC 136
#define BIOS_TCB_HI 140
#define BIOS_TCB_LO 144
#define BIOS_TCB_SR 148               /* in its exception-entry (pushed) form */
#define BIOS_TCB_CAUSE 152
#define BIOS_TCB_FREE 0x1000
#define BIOS_TCB_USED 0x4000
#define BIOS_TCB_DEFAULT_COUNT 4
#define BIOS_TCB_MAX 32

/* Event control block, 28 bytes. */
#define BIOS_EVCB_BYTES 28
#define BIOS_EVCB_CLASS 0
#define BIOS_EVCB_STATUS 4            /* 0 free, 0x1000 disabled, 0x2000 enabled, 0x4000 ready */
#define BIOS_EVCB_SPEC 8
#define BIOS_EVCB_MODE 12             /* 0x1000 call the handler, 0x2000 mark ready */
#define BIOS_EVCB_HANDLER 16
#define BIOS_EVCB_DEFAULT_COUNT 16
#define BIOS_EVCB_MAX 64

#define BIOS_EV_FREE 0x0000
#define BIOS_EV_DISABLED 0x1000
#define BIOS_EV_ENABLED 0x2000
#define BIOS_EV_READY 0x4000
#define BIOS_EV_MODE_CALL 0x1000
#define BIOS_EV_MODE_READY 0x2000
#define BIOS_EV_HANDLE_BASE 0xF1000000
#define BIOS_THREAD_HANDLE_BASE 0xFF000000

/* Event classes and specs the kernel delivers itself. */
#define BIOS_EVCLASS_RCNT0 0xF2000000 /* root counter n: 0xF2000000 + n */
#define BIOS_EVCLASS_VBLANK 0xF2000003
#define BIOS_EVSPEC_INT 0x0002

/* Root counter flags of SetRCnt. */
#define BIOS_RCNT_ALT_CLOCK 0x0001    /* dot clock, hblank or system clock / 8 */
#define BIOS_RCNT_GATE 0x0010         /* synchronisation enable */
#define BIOS_RCNT_IRQ 0x1000          /* interrupt (and event) at the target */
#define BIOS_RCNT_NO_IRQ 0x2000

/* SYSCALL services (a0). */
#define BIOS_SYS_ENTER_CRITICAL 1
#define BIOS_SYS_EXIT_CRITICAL 2
#define BIOS_SYS_CHANGE_THREAD 3

/* Program end: exit() reaches bios_exit (a0 = status). A host that watches the
 * routine's address ends the run there; otherwise it executes BREAK with this
 * code, a visible stop. */
#define BIOS_EXIT_BREAK_CODE 0x0E417

#endif
