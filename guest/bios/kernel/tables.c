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

const void *const k_a0_template[BIOS_A0_COUNT] = {
    [0x00 ... 0xBF] = FN(kernel_unimpl_a0),
    [0x06] = FN(k_exit),
    [0x0C] = FN(k_strtoul),
    [0x0D] = FN(k_strtol),
    [0x0E] = FN(k_abs),
    [0x0F] = FN(k_labs),
    [0x10] = FN(k_atoi),
    [0x11] = FN(k_atol),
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
    [0x36] = FN(k_bsearch),
    [0x37] = FN(k_calloc),
    [0x38] = FN(k_realloc),
    [0x39] = FN(k_InitHeap),
    [0x3A] = FN(k_exit),
    [0x3C] = FN(k_putchar),
    [0x3E] = FN(k_puts),
    [0x3F] = FN(k_printf),
    [BIOS_A0_UNRESOLVED_EXCEPTION] = FN(k_SystemErrorUnresolvedException),
    /* 0x44 FlushCache: filled in by kernel_init with the ROM routine. */
    [0x48] = FN(k_SendGP1Command),
    [0x49] = FN(k_GPU_cw),
    [0x4D] = FN(k_GetGPUStatus),
    [0x9C] = FN(k_SetConf),
    [0x9D] = FN(k_GetConf),
};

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
    [0x17] = (void *)kernel_return_from_exception,
    [0x18] = (void *)k_ResetEntryInt,
    [0x19] = (void *)k_HookEntryInt,
    [0x20] = (void *)k_UnDeliverEvent,
    [0x38] = (void *)k_exit,
    [0x3D] = (void *)k_putchar,
    [0x3F] = (void *)k_puts,
    [0x56] = (void *)k_GetC0Table,
    [0x57] = (void *)k_GetB0Table,
};

void *k_c0_table[BIOS_C0_COUNT] = {
    [0x00 ... BIOS_C0_COUNT - 1] = (void *)kernel_unimpl_c0,
    [0x00] = (void *)k_EnqueueTimerAndVblankIrqs,
    [0x02] = (void *)k_SysEnqIntRP,
    [0x03] = (void *)k_SysDeqIntRP,
    [0x04] = (void *)k_get_free_EvCB_slot,
    [0x05] = (void *)k_get_free_TCB_slot,
    [0x07] = (void *)k_InstallExceptionHandlers,
    [0x08] = (void *)k_SysInitMemory,
    [0x0A] = (void *)k_ChangeClearRCnt,
    [0x0D] = (void *)k_SetIrqAutoAck,
};

void **k_GetB0Table(void) { return k_b0_table; }
void **k_GetC0Table(void) { return k_c0_table; }

int kernel_unimplemented(uint32_t vector, uint32_t number) {
  k_printf("bios: %02X:%02X not implemented\n", (unsigned)vector, (unsigned)number);
  return 0;
}
