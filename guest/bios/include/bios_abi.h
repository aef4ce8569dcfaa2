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
 * kernel_init (called once by the boot code after the copy; it returns the
 * top of the boot stack, inside the kernel's memory, which the boot code and
 * the shell run on from then on: a program loaded from the disc may use the
 * whole of RAM above the kernel for its own stack). */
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

/* Memory-card events: the card driver's (_card_info, _card_load and
 * asynchronous file operations) and the card hardware's (_card_read,
 * _card_write, _card_clear), each with the outcome as its spec. */
#define BIOS_EVCLASS_SWCARD 0xF4000001
#define BIOS_EVCLASS_HWCARD 0xF0000011
#define BIOS_EVSPEC_IOE 0x0004        /* done */
#define BIOS_EVSPEC_ERROR 0x8000      /* bad answer, bad sector, unformatted card */
#define BIOS_EVSPEC_TIMEOUT 0x0100    /* no card */
#define BIOS_EVSPEC_NEWCARD 0x2000    /* a card not written to since it was inserted */

/* Values of _card_status (B0:5C) after the last operation of a slot. */
#define BIOS_CARD_READY 0x01
#define BIOS_CARD_FAILED_TIMEOUT 0x11
#define BIOS_CARD_FAILED_ERROR 0x21

/* File access modes of open (A0:00, B0:32). A card file is created with
 * BIOS_O_CREAT and its size in 8 KiB blocks in bits 16-31. */
#define BIOS_O_RDONLY 0x0001
#define BIOS_O_WRONLY 0x0002
#define BIOS_O_RDWR 0x0003
#define BIOS_O_CREAT 0x0200
#define BIOS_O_NOWAIT 0x8000          /* card files: the card event tells the end */
#define BIOS_SEEK_SET 0
#define BIOS_SEEK_CUR 1
#define BIOS_SEEK_END 2
#define BIOS_FD_COUNT 16              /* descriptors 0 and 1 are the TTY */

/* ioctl (A0:05, B0:37) commands: (letter << 8) | number. What each device
 * takes is in kernel/files.c; ioctl returns 1 when the command was carried
 * out (FIOCSCAN: 1 when a character waits), else 0 with the error number. */
#define BIOS_FIOCNBLOCK 0x6601        /* ('f' << 8) | 1: arg nonzero, transfers do not wait */
#define BIOS_FIOCSCAN 0x6602          /* ('f' << 8) | 2: whether input is waiting */
#define BIOS_TIOCRAW 0x7401           /* ('t' << 8) | 1: raw input */
#define BIOS_TIOCFLUSH 0x7402         /* ('t' << 8) | 2: drop pending input */
#define BIOS_TIOCREOPEN 0x7403        /* ('t' << 8) | 3 */
#define BIOS_TIOCBAUD 0x7404          /* ('t' << 8) | 4: arg the speed */
#define BIOS_DIOFORMAT 0x6401         /* ('d' << 8) | 1: format the card the file is on */

/* Error numbers of GetLastError (B0:54) and GetLastFileError (B0:55). */
#define BIOS_ENOENT 2                 /* no such file */
#define BIOS_EIO 5                    /* the disc or card cannot be read */
#define BIOS_ENXIO 6                  /* no disc, no card, no drive */
#define BIOS_EBADF 9                  /* not an open descriptor, or opened the other way */
#define BIOS_EBUSY 16
#define BIOS_EEXIST 17                /* a card file of that name exists */
#define BIOS_ENODEV 19                /* no such device name */
#define BIOS_EINVAL 22                /* bad argument, or a card transfer not in 128-byte sectors */
#define BIOS_EMFILE 24                /* every descriptor is in use */
#define BIOS_ENOSPC 28                /* not enough free blocks on the card */
#define BIOS_EFORMAT 30               /* the card is not formatted, or the file is not a PS-X EXE */

/* Directory entry filled by firstfile (B0:42) and nextfile (B0:43). */
#define BIOS_DIRENTRY_BYTES 40
#define BIOS_DIRENTRY_NAME 0          /* 20 bytes, zero-terminated */
#define BIOS_DIRENTRY_ATTR 20         /* CD: the ISO 9660 file flags (0x02 directory); card: 0x51 */
#define BIOS_DIRENTRY_SIZE 24         /* bytes */
#define BIOS_DIRENTRY_NEXT 28
#define BIOS_DIRENTRY_HEAD 32         /* CD: first sector (LBA); card: first block (1-15) */

/* What the boot code tells the shell when it calls it (a0): the first call
 * of a boot, or why the disc did not start. The shell shows the reason and
 * returns when the disc changes, to have the boot tried again. */
#define BIOS_BOOT_START 0
#define BIOS_BOOT_NO_DISC 1
#define BIOS_BOOT_NO_SYSTEM_CNF 2
#define BIOS_BOOT_BAD_SYSTEM_CNF 3    /* no BOOT= line */
#define BIOS_BOOT_NO_BOOT_FILE 4      /* BOOT= names a file the disc does not hold */
#define BIOS_BOOT_BAD_BOOT_FILE 5     /* not a PS-X EXE, or it does not fit into RAM */
#define BIOS_BOOT_UNREADABLE 6        /* no ISO 9660 volume, read errors, a truncated image */
#define BIOS_BOOT_ENDED 7             /* the disc's program returned to the BIOS */

/* Defaults of SYSTEM.CNF. */
#define BIOS_CNF_DEFAULT_TCB 4
#define BIOS_CNF_DEFAULT_EVENT 16
#define BIOS_CNF_DEFAULT_STACK 0x801FFF00

/* Program end: exit() reaches bios_exit (a0 = status). A host that watches the
 * routine's address ends the run there; otherwise it executes BREAK with this
 * code, a visible stop. */
#define BIOS_EXIT_BREAK_CODE 0x0E417

#endif
