// guest/bios/libpsx/bios_calls.S — veneers into the BIOS call vectors.
//
// Each veneer is ADDIU t2,zero,vector / JR t2 / ADDIU t1,zero,number: the
// vector runs the table entry with the caller's arguments and return address.

        .set noreorder
        .set noat
        .text

        .macro BIOSFN vector, name, number
        .section .text.\name, "ax", @progbits
        .globl \name
        .type \name, @function
        .align 2
\name:
        addiu $10, $0, \vector
        jr $10
        addiu $9, $0, \number
        .size \name, . - \name
        .endm

        BIOSFN 0xA0, ioctl, 0x05
        BIOSFN 0xA0, exit, 0x06
        BIOSFN 0xA0, todigit, 0x0A
        BIOSFN 0xA0, strtoul, 0x0C
        BIOSFN 0xA0, strtol, 0x0D
        BIOSFN 0xA0, abs, 0x0E
        BIOSFN 0xA0, labs, 0x0F
        BIOSFN 0xA0, atoi, 0x10
        BIOSFN 0xA0, atol, 0x11
        BIOSFN 0xA0, atob, 0x12
        BIOSFN 0xA0, setjmp, 0x13
        BIOSFN 0xA0, longjmp, 0x14
        BIOSFN 0xA0, strcat, 0x15
        BIOSFN 0xA0, strncat, 0x16
        BIOSFN 0xA0, strcmp, 0x17
        BIOSFN 0xA0, strncmp, 0x18
        BIOSFN 0xA0, strcpy, 0x19
        BIOSFN 0xA0, strncpy, 0x1A
        BIOSFN 0xA0, strlen, 0x1B
        BIOSFN 0xA0, index, 0x1C
        BIOSFN 0xA0, rindex, 0x1D
        BIOSFN 0xA0, strchr, 0x1E
        BIOSFN 0xA0, strrchr, 0x1F
        BIOSFN 0xA0, strpbrk, 0x20
        BIOSFN 0xA0, strspn, 0x21
        BIOSFN 0xA0, strcspn, 0x22
        BIOSFN 0xA0, strtok, 0x23
        BIOSFN 0xA0, strstr, 0x24
        BIOSFN 0xA0, toupper, 0x25
        BIOSFN 0xA0, tolower, 0x26
        BIOSFN 0xA0, bcopy, 0x27
        BIOSFN 0xA0, bzero, 0x28
        BIOSFN 0xA0, bcmp, 0x29
        BIOSFN 0xA0, memcpy, 0x2A
        BIOSFN 0xA0, memset, 0x2B
        BIOSFN 0xA0, memmove, 0x2C
        BIOSFN 0xA0, memcmp, 0x2D
        BIOSFN 0xA0, memchr, 0x2E
        BIOSFN 0xA0, rand, 0x2F
        BIOSFN 0xA0, srand, 0x30
        BIOSFN 0xA0, qsort, 0x31
        BIOSFN 0xA0, malloc, 0x33
        BIOSFN 0xA0, free, 0x34
        BIOSFN 0xA0, lsearch, 0x35
        BIOSFN 0xA0, bsearch, 0x36
        BIOSFN 0xA0, calloc, 0x37
        BIOSFN 0xA0, realloc, 0x38
        BIOSFN 0xA0, InitHeap, 0x39
        BIOSFN 0xA0, _exit, 0x3A
        BIOSFN 0xA0, putchar, 0x3C
        BIOSFN 0xA0, puts, 0x3E
        BIOSFN 0xA0, printf, 0x3F
        BIOSFN 0xA0, LoadExeHeader, 0x41
        BIOSFN 0xA0, Load, 0x42
        BIOSFN 0xA0, Exec, 0x43
        BIOSFN 0xA0, FlushCache, 0x44
        BIOSFN 0xA0, init_a0_b0_c0_vectors, 0x45
        BIOSFN 0xA0, GPU_dw, 0x46
        BIOSFN 0xA0, gpu_send_dma, 0x47
        BIOSFN 0xA0, SendGP1Command, 0x48
        BIOSFN 0xA0, GPU_cw, 0x49
        BIOSFN 0xA0, GPU_cwp, 0x4A
        BIOSFN 0xA0, send_gpu_linked_list, 0x4B
        BIOSFN 0xA0, gpu_abort_dma, 0x4C
        BIOSFN 0xA0, GetGPUStatus, 0x4D
        BIOSFN 0xA0, gpu_sync, 0x4E
        BIOSFN 0xA0, LoadAndExecute, 0x51
        BIOSFN 0xA0, CdInit, 0x54
        BIOSFN 0xA0, _bu_init, 0x55
        BIOSFN 0xA0, CdRemove, 0x56
        BIOSFN 0xA0, SetConf, 0x9C
        BIOSFN 0xA0, GetConf, 0x9D
        BIOSFN 0xA0, SetMemSize, 0x9F
        BIOSFN 0xA0, SystemErrorBootOrDiskFailure, 0xA1
        BIOSFN 0xA0, CdGetLbn, 0xA4
        BIOSFN 0xA0, CdReadSector, 0xA5
        BIOSFN 0xA0, CdGetStatus, 0xA6
        BIOSFN 0xA0, _card_info, 0xAB
        BIOSFN 0xA0, _card_load, 0xAC
        BIOSFN 0xA0, _card_auto, 0xAD
        BIOSFN 0xA0, _card_clear, 0xAF
        BIOSFN 0xA0, GetSystemInfo, 0xB4

        BIOSFN 0xB0, alloc_kernel_memory, 0x00
        BIOSFN 0xB0, free_kernel_memory, 0x01
        BIOSFN 0xB0, SetRCnt, 0x02
        BIOSFN 0xB0, GetRCnt, 0x03
        BIOSFN 0xB0, StartRCnt, 0x04
        BIOSFN 0xB0, StopRCnt, 0x05
        BIOSFN 0xB0, ResetRCnt, 0x06
        BIOSFN 0xB0, DeliverEvent, 0x07
        BIOSFN 0xB0, OpenEvent, 0x08
        BIOSFN 0xB0, CloseEvent, 0x09
        BIOSFN 0xB0, WaitEvent, 0x0A
        BIOSFN 0xB0, TestEvent, 0x0B
        BIOSFN 0xB0, EnableEvent, 0x0C
        BIOSFN 0xB0, DisableEvent, 0x0D
        BIOSFN 0xB0, OpenThread, 0x0E
        BIOSFN 0xB0, CloseThread, 0x0F
        BIOSFN 0xB0, ChangeThread, 0x10
        BIOSFN 0xB0, InitPad, 0x12
        BIOSFN 0xB0, StartPad, 0x13
        BIOSFN 0xB0, StopPad, 0x14
        BIOSFN 0xB0, OutdatedPadInitAndStart, 0x15
        BIOSFN 0xB0, OutdatedPadGetButtons, 0x16
        BIOSFN 0xB0, ReturnFromException, 0x17
        BIOSFN 0xB0, ResetEntryInt, 0x18
        BIOSFN 0xB0, HookEntryInt, 0x19
        BIOSFN 0xB0, UnDeliverEvent, 0x20
        BIOSFN 0xB0, open, 0x32
        BIOSFN 0xB0, lseek, 0x33
        BIOSFN 0xB0, read, 0x34
        BIOSFN 0xB0, write, 0x35
        BIOSFN 0xB0, close, 0x36
        BIOSFN 0xB0, getc, 0x3A
        BIOSFN 0xB0, putc, 0x3B
        BIOSFN 0xB0, getchar, 0x3C
        BIOSFN 0xB0, gets, 0x3E
        BIOSFN 0xB0, format, 0x41
        BIOSFN 0xB0, firstfile, 0x42
        BIOSFN 0xB0, nextfile, 0x43
        BIOSFN 0xB0, rename, 0x44
        BIOSFN 0xB0, erase, 0x45
        BIOSFN 0xB0, InitCard, 0x4A
        BIOSFN 0xB0, StartCard, 0x4B
        BIOSFN 0xB0, StopCard, 0x4C
        BIOSFN 0xB0, _card_write, 0x4E
        BIOSFN 0xB0, _card_read, 0x4F
        BIOSFN 0xB0, _new_card, 0x50
        BIOSFN 0xB0, GetLastError, 0x54
        BIOSFN 0xB0, GetLastFileError, 0x55
        BIOSFN 0xB0, GetC0Table, 0x56
        BIOSFN 0xB0, GetB0Table, 0x57
        BIOSFN 0xB0, _card_chan, 0x58
        BIOSFN 0xB0, ChangeClearPad, 0x5B
        BIOSFN 0xB0, _card_status, 0x5C
        BIOSFN 0xB0, _card_wait, 0x5D

        BIOSFN 0xC0, EnqueueTimerAndVblankIrqs, 0x00
        BIOSFN 0xC0, SysEnqIntRP, 0x02
        BIOSFN 0xC0, SysDeqIntRP, 0x03
        BIOSFN 0xC0, get_free_EvCB_slot, 0x04
        BIOSFN 0xC0, get_free_TCB_slot, 0x05
        BIOSFN 0xC0, InstallExceptionHandlers, 0x07
        BIOSFN 0xC0, SysInitMemory, 0x08
        BIOSFN 0xC0, ChangeClearRCnt, 0x0A
        BIOSFN 0xC0, SetIrqAutoAck, 0x0D

// Critical sections are SYSCALL services, handled by the kernel's exception
// handler (and natively by the runtime).
        .section .text.EnterCriticalSection, "ax", @progbits
        .globl EnterCriticalSection
        .type EnterCriticalSection, @function
        .align 2
EnterCriticalSection:
        addiu $4, $0, 1
        syscall
        jr $31
        nop
        .size EnterCriticalSection, . - EnterCriticalSection

        .section .text.ExitCriticalSection, "ax", @progbits
        .globl ExitCriticalSection
        .type ExitCriticalSection, @function
        .align 2
ExitCriticalSection:
        addiu $4, $0, 2
        syscall
        jr $31
        nop
        .size ExitCriticalSection, . - ExitCriticalSection
