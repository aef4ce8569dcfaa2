/* guest/bios/kernel/tables.c — the A0, B0 and C0 function tables.
 *
 * Numbers are the console's. Entries without an implementation go to a stub
 * that reports the call on the character output and returns 0. The A0 table
 * is copied to RAM 0x200 at boot; B0 and C0 stay in kernel data (programs
 * find them through GetB0Table and GetC0Table). */
#include "kernel.h"

/* Each table starts with every entry on the stub and overrides the
 * implemented ones. */
#pragma GCC diagnostic ignored "-Woverride-init"

#define FN(f) ((const void *)(f))

/* Maps BIOS call numbers to kernel functions through three arrays indexed by function number, and
   reports numbers nobody implements. Each initializer sets its whole range to a stub first; a
   later designator wins over an earlier one, so the range line must stay on top or it would wipe
   out the entries above it. Casting every entry drops its type, so the compiler can't check a
   function against the prototype programs call it by. Several functions sit under more than one
   number, such as k_open at A0:00 and B0:32, so changing one affects every slot that names it. */
const void *const k_a0_template[BIOS_A0_COUNT] = {
    [0x00 ... 0xBF] = FN(kernel_unimpl_a0),
    [0x00] = FN(k_open),
    [0x01] = FN(k_lseek),
    [0x02] = FN(k_read),
    [0x03] = FN(k_write),
    [0x04] = FN(k_close),
    [0x05] = FN(k_ioctl),
    [0x06] = FN(k_exit),
    [0x08] = FN(k_getc),
    [0x09] = FN(k_putc),
    [0x0A] = FN(k_todigit),
    [0x0C] = FN(k_strtoul),
    [0x0D] = FN(k_strtol),
    [0x0E] = FN(k_abs),
    [0x0F] = FN(k_labs),
    [0x10] = FN(k_atoi),
    [0x11] = FN(k_atol),
    [0x12] = FN(k_atob),
    [0x13] = FN(kernel_setjmp),
    [0x14] = FN(kernel_longjmp),
    [0x15] = FN(k_strcat),
    [0x16] = FN(k_strncat),
    [0x17] = FN(k_strcmp),
    [0x18] = FN(k_strncmp),
    [0x19] = FN(k_strcpy),
    [0x1A] = FN(k_strncpy),
    [0x1B] = FN(k_strlen),
    [0x1C] = FN(k_strchr),  /* index */
    [0x1D] = FN(k_strrchr), /* rindex */
    [0x1E] = FN(k_strchr),
    [0x1F] = FN(k_strrchr),
    [0x20] = FN(k_strpbrk),
    [0x21] = FN(k_strspn),
    [0x22] = FN(k_strcspn),
    [0x23] = FN(k_strtok),
    [0x24] = FN(k_strstr),
    [0x25] = FN(k_toupper),
    [0x26] = FN(k_tolower),
    [0x27] = FN(k_bcopy),
    [0x28] = FN(k_bzero),
    [0x29] = FN(k_bcmp),
    [0x2A] = FN(k_memcpy),
    [0x2B] = FN(k_memset),
    [0x2C] = FN(k_memmove),
    [0x2D] = FN(k_memcmp),
    [0x2E] = FN(k_memchr),
    [0x2F] = FN(k_rand),
    [0x30] = FN(k_srand),
    [0x31] = FN(k_qsort),
    [0x33] = FN(k_malloc),
    [0x34] = FN(k_free),
    [0x35] = FN(k_lsearch),
    [0x36] = FN(k_bsearch),
    [0x37] = FN(k_calloc),
    [0x38] = FN(k_realloc),
    [0x39] = FN(k_InitHeap),
    [0x3A] = FN(k_exit),
    [0x3B] = FN(k_getchar),
    [0x3C] = FN(k_putchar),
    [0x3D] = FN(k_gets),
    [0x3E] = FN(k_puts),
    [0x3F] = FN(k_printf),
    [BIOS_A0_UNRESOLVED_EXCEPTION] = FN(k_SystemErrorUnresolvedException),
    [0x41] = FN(k_LoadExeHeader),
    [0x42] = FN(k_LoadExeFile),
    [0x43] = FN(k_DoExecute),
    /* 0x44 FlushCache: filled in by kernel_init with the ROM routine. */
    [0x45] = FN(k_init_a0_b0_c0_vectors),
    [0x46] = FN(k_GPU_dw),
    [0x47] = FN(k_gpu_send_dma),
    [0x48] = FN(k_SendGP1Command),
    [0x49] = FN(k_GPU_cw),
    [0x4A] = FN(k_GPU_cwp),
    [0x4B] = FN(k_send_gpu_linked_list),
    [0x4C] = FN(k_gpu_abort_dma),
    [0x4D] = FN(k_GetGPUStatus),
    [0x4E] = FN(k_gpu_sync),
    [0x51] = FN(k_LoadAndExecute),
    [0x54] = FN(k_CdInit),
    [0x55] = FN(k_nothing_to_install), /* _bu_init */
    [0x56] = FN(k_CdNoHandler),        /* CdRemove */
    [0x70] = FN(k_nothing_to_install), /* _bu_init */
    [0x71] = FN(k_CdInit),
    [0x72] = FN(k_CdNoHandler),        /* CdRemove */
    [0x96] = FN(k_CdNoHandler),        /* AddCDROMDevice */
    [0x97] = FN(k_nothing_to_install), /* AddMemCardDevice */
    [0x9C] = FN(k_SetConf),
    [0x9D] = FN(k_GetConf),
    [0x9F] = FN(k_SetMemSize),
    [0xA1] = FN(k_SystemErrorBootOrDiskFailure),
    [0xA2] = FN(k_CdNoHandler),        /* EnqueueCdIntr */
    [0xA3] = FN(k_CdNoHandler),        /* DequeueCdIntr */
    [0xA4] = FN(k_CdGetLbn),
    [0xA5] = FN(k_CdReadSector),
    [0xA6] = FN(k_CdGetStatus),
    [0xAB] = FN(k_card_info),
    [0xAC] = FN(k_card_load),
    [0xAD] = FN(k_card_auto),
    [0xAF] = FN(k_card_clear),
    [0xB4] = FN(k_GetSystemInfo),
};

/* Writable, unlike the A0 template, so an entry can be replaced at run time. The file and console
   functions repeated from A0 are separate pointers: overwriting slot 0x32 here leaves A0:00 on
   k_open. The range runs to BIOS_B0_COUNT - 1 and so follows a change of the count, but the count
   must stay above 0x5D or the last designators fall outside the array and the build fails. Numbers
   skipped in the list, such as 0x11 and 0x39, stay on kernel_unimpl_b0. */
void *k_b0_table[BIOS_B0_COUNT] = {
    [0x00 ... BIOS_B0_COUNT - 1] = (void *)kernel_unimpl_b0,
    [0x00] = (void *)k_alloc_kernel_memory,
    [0x01] = (void *)k_free_kernel_memory,
    [0x02] = (void *)k_SetRCnt,
    [0x03] = (void *)k_GetRCnt,
    [0x04] = (void *)k_StartRCnt,
    [0x05] = (void *)k_StopRCnt,
    [0x06] = (void *)k_ResetRCnt,
    [0x07] = (void *)k_DeliverEvent,
    [0x08] = (void *)k_OpenEvent,
    [0x09] = (void *)k_CloseEvent,
    [0x0A] = (void *)k_WaitEvent,
    [0x0B] = (void *)k_TestEvent,
    [0x0C] = (void *)k_EnableEvent,
    [0x0D] = (void *)k_DisableEvent,
    [0x0E] = (void *)k_OpenThread,
    [0x0F] = (void *)k_CloseThread,
    [0x10] = (void *)kernel_change_thread,
    [0x12] = (void *)k_InitPad,
    [0x13] = (void *)k_StartPad,
    [0x14] = (void *)k_StopPad,
    [0x15] = (void *)k_OutdatedPadInitAndStart,
    [0x16] = (void *)k_OutdatedPadGetButtons,
    [0x17] = (void *)kernel_return_from_exception,
    [0x18] = (void *)k_ResetEntryInt,
    [0x19] = (void *)k_HookEntryInt,
    [0x20] = (void *)k_UnDeliverEvent,
    [0x32] = (void *)k_open,
    [0x33] = (void *)k_lseek,
    [0x34] = (void *)k_read,
    [0x35] = (void *)k_write,
    [0x36] = (void *)k_close,
    [0x37] = (void *)k_ioctl,
    [0x38] = (void *)k_exit,
    [0x3A] = (void *)k_getc,
    [0x3B] = (void *)k_putc,
    [0x3C] = (void *)k_getchar,
    [0x3D] = (void *)k_putchar,
    [0x3E] = (void *)k_gets,
    [0x3F] = (void *)k_puts,
    [0x41] = (void *)k_format,
    [0x42] = (void *)k_firstfile,
    [0x43] = (void *)k_nextfile,
    [0x44] = (void *)k_rename,
    [0x45] = (void *)k_erase,
    [0x4A] = (void *)k_InitCard,
    [0x4B] = (void *)k_StartCard,
    [0x4C] = (void *)k_StopCard,
    [0x4D] = (void *)k_card_info,
    [0x4E] = (void *)k_card_write,
    [0x4F] = (void *)k_card_read,
    [0x50] = (void *)k_new_card,
    [0x54] = (void *)k_GetLastError,
    [0x55] = (void *)k_GetLastFileError,
    [0x56] = (void *)k_GetC0Table,
    [0x57] = (void *)k_GetB0Table,
    [0x58] = (void *)k_card_chan,
    [0x5B] = (void *)k_ChangeClearPad,
    [0x5C] = (void *)k_card_status,
    [0x5D] = (void *)k_card_status, /* _card_wait: never busy */
};

/* The slots bound to k_nothing_to_install are deliberate entries, not gaps: they bypass
   kernel_unimpl_c0, whereas 0x06, 0x09 and 0x0B keep it. The highest override is 0x1C, so
   BIOS_C0_COUNT has to be at least 0x1D. */
void *k_c0_table[BIOS_C0_COUNT] = {
    [0x00 ... BIOS_C0_COUNT - 1] = (void *)kernel_unimpl_c0,
    [0x00] = (void *)k_EnqueueTimerAndVblankIrqs,
    [0x01] = (void *)k_nothing_to_install, /* EnqueueSyscallHandler */
    [0x02] = (void *)k_SysEnqIntRP,
    [0x03] = (void *)k_SysDeqIntRP,
    [0x04] = (void *)k_get_free_EvCB_slot,
    [0x05] = (void *)k_get_free_TCB_slot,
    [0x07] = (void *)k_InstallExceptionHandlers,
    [0x08] = (void *)k_SysInitMemory,
    [0x0A] = (void *)k_ChangeClearRCnt,
    [0x0C] = (void *)k_nothing_to_install, /* InitDefInt */
    [0x0D] = (void *)k_SetIrqAutoAck,
    [0x12] = (void *)k_nothing_to_install, /* InstallDevices */
    [0x1C] = (void *)k_nothing_to_install, /* AdjustA0Table */
};

/* Hands out the table itself, not a copy, so a store through the result changes the kernel's own
   entry. No length comes with it; the caller must keep its index below BIOS_B0_COUNT. Until
   something replaces it, element 0x32 is the address of k_open. */
void **k_GetB0Table(void) { return k_b0_table; }
/* Called through the B0 table (0x56), not through C0, and returns the live array in the same way;
   valid indexes end at BIOS_C0_COUNT - 1. */
void **k_GetC0Table(void) { return k_c0_table; }

/* Vector 0xB0 with number 0x11 prints "bios: B0:11 not implemented"; %02X pads to two digits, so
   number 5 shows as 05. The casts make the arguments match %X even where uint32_t is an unsigned
   long. It calls k_printf directly, so replacing the A0:3F entry does not redirect this message.
   Execution goes on afterwards, and the 0 reads as failure for calls that answer 1 or 0, or as a
   null pointer for those that return an address. */
int kernel_unimplemented(uint32_t vector, uint32_t number) {
  k_printf("bios: %02X:%02X not implemented\n", (unsigned)vector, (unsigned)number);
  return 0;
}
