/* guest/bios/kernel/init.c — kernel start-up: RAM vectors, tables, variables. */
#include "kernel.h"

extern uint8_t __kernel_bss_start[], __kernel_bss_end[];

/* The words written to 0x100-0x17F: the kernel variables the runtime and
 * programs read (pointer, size pairs). Kept as a table so the ROM can be
 * checked without running it. */
const uint32_t kernel_sysvar_template[BIOS_VAR_AREA_BYTES / 4] = {
    [(BIOS_VAR_EXCB - 0x100) / 4] = (uint32_t)k_int_chains,
    [(BIOS_VAR_EXCB_SIZE - 0x100) / 4] = sizeof k_int_chains,
    [(BIOS_VAR_PCB - 0x100) / 4] = (uint32_t)&k_pcb,
    [(BIOS_VAR_PCB_SIZE - 0x100) / 4] = sizeof k_pcb,
    [(BIOS_VAR_TCB - 0x100) / 4] = (uint32_t)k_tcb,
    [(BIOS_VAR_TCB_SIZE - 0x100) / 4] = BIOS_TCB_DEFAULT_COUNT * BIOS_TCB_BYTES,
    [(BIOS_VAR_EVCB - 0x100) / 4] = (uint32_t)k_evcb,
    [(BIOS_VAR_EVCB_SIZE - 0x100) / 4] = BIOS_EVCB_DEFAULT_COUNT * BIOS_EVCB_BYTES,
};

/* Words stored at RAM addresses below the kernel. */
#define LOW_WORD(addr) (*(volatile uint32_t *)(addr))

static void install_vector(uint32_t ram, const uint32_t *words) {
  for (int i = 0; i < 4; i++) LOW_WORD(ram + 4u * i) = words[i];
}

void k_InstallExceptionHandlers(void) {
  install_vector(BIOS_EXC_VECTOR, &kernel_vector_templates[0]);
}

void kernel_install_call_vectors(void) {
  install_vector(BIOS_A0_VECTOR, &kernel_vector_templates[4]);
  install_vector(BIOS_B0_VECTOR, &kernel_vector_templates[8]);
  install_vector(BIOS_C0_VECTOR, &kernel_vector_templates[12]);
}

/* The boot code's and the shell's stack (see bios_abi.h). */
static uint64_t s_boot_stack[4096 / 8];

uint32_t kernel_init(const RomServices *svc) {
  for (uint8_t *p = __kernel_bss_start; p < __kernel_bss_end; p++) *p = 0;

  /* A0 table at its fixed RAM home; FlushCache lives in the ROM, which runs
   * uncached as cache maintenance must. */
  for (uint32_t i = 0; i < BIOS_A0_COUNT; i++)
    LOW_WORD(BIOS_A0_TABLE + 4u * i) = (uint32_t)k_a0_template[i];
  if (svc && svc->flush_cache) LOW_WORD(BIOS_A0_TABLE + 4u * 0x44) = (uint32_t)svc->flush_cache;

  for (uint32_t i = 0; i < BIOS_VAR_AREA_BYTES / 4; i++)
    LOW_WORD(0x100 + 4u * i) = kernel_sysvar_template[i];

  k_InstallExceptionHandlers();
  kernel_install_call_vectors();

  k_stack_conf = 0x801FFF00;
  threads_reset(BIOS_TCB_DEFAULT_COUNT);
  events_reset(BIOS_EVCB_DEFAULT_COUNT);
  irq_reset();
  k_EnqueueTimerAndVblankIrqs(1);
  sio_init();
  /* KSEG0, 16 bytes below the end for the callee's argument slots. */
  return ((uint32_t)&s_boot_stack[sizeof s_boot_stack / 8] | 0x80000000u) - 16u;
}
