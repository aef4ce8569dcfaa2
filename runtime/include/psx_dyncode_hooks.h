/* runtime/include/psx_dyncode_hooks.h — what the console core, the GTE and the
 * BIOS-module host table ask of run-time loaded code (dyncode/), as a table
 * dyncode/ registers at start-up (dyncode_register_core_hooks in
 * dyncode/dyncode_core_hooks.cpp, called from register_services in
 * frontend/services/host_services.cpp while the program starts; tests that
 * drive those paths call it themselves).
 *
 * Each entry carries the name of the dyncode/ function it stands for; the
 * comments beside them and in dyncode/'s headers say what each does. Until a
 * table is registered every entry answers as dyncode/ does with nothing to
 * do: no code is run for the dispatcher, every hook is an identity or does
 * nothing, no shadow replay runs, no compiler is found, and shard libraries
 * get a callback table whose slots are all null. */
#ifndef PSX_DYNCODE_HOOKS_H
#define PSX_DYNCODE_HOOKS_H

#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The architecture tag of compiled code on this host (shard libraries, BIOS
 * modules and their cache folders). */
#define PSX_CODE_ARCH_ABI "linux-x64"

typedef struct PsxDyncodeHooks {
  /* Dispatch of code the tables do not serve (1 handled, 0 not). */
  int (*dirty_ram_dispatch)(CPUState *cpu, uint32_t addr, uint32_t stop);
  void (*dirty_ram_irq_ambient_resync_after_restore)(void);
  void (*dirty_ram_ld_delay_discard)(void);
  /* The vsync-query routine answered natively (1: the compiled body must
   * not run). */
  int (*psx_vsync_query_hle_try)(CPUState *cpu, uint32_t addr);

  /* The load/store shadow, called by the bus in record (g_ls_mode 1) and
   * replay (2) modes. */
  uint32_t (*ls_read_hook)(uint32_t addr, int width, uint32_t value);
  void (*ls_write_hook)(uint32_t addr, int width, uint32_t value);
  void (*ls_note_exception_entry)(void);
  void (*ls_shadow_record_unreplayable)(void);

  /* Data-shard recording, called while g_ds_recording is set. */
  void (*ds_note_read)(uint32_t addr, int bytes);
  void (*ds_note_write)(uint32_t addr, int bytes);
  void (*ds_note_dma_write)(void);
  void (*ds_note_thread_switch)(void);

  /* Capture of code a DMA brings into RAM. */
  void (*overlay_capture_before_dma)(uint32_t addr, uint32_t length);
  void (*overlay_capture_on_dma)(uint32_t addr, uint32_t length, const uint8_t *bytes);

  /* The shard loader. */
  void **(*overlay_loader_callbacks)(void);     /* PSX_OVERLAY_CALLBACK_SLOTS slots */
  const char *(*overlay_loader_arch_abi)(void); /* PSX_CODE_ARCH_ABI */
  void (*overlay_loader_active_write_check)(uint32_t ram_offset, uint32_t width);
  void (*overlay_loader_note_code_write)(void);
  void (*overlay_loader_resync_validation_after_restore)(void);
  void (*overlay_loader_shadow_escape_fixup)(uint32_t epoch, uint32_t pc);
  int (*overlay_loader_shadow_native_thread_switch_bail)(void);
  void (*overlay_loader_shadow_scheduler_escape_fixup)(void);
  int (*psx_overlay_shadow_diff_active)(void);

  /* The external C compiler (1 when it can be found). */
  int (*autocompile_toolchain_available)(void);

  /* Precise-interrupt slicing at a block start (psx_slice_block_impl, which
   * translated code calls, passes the call on): 1 when the block ran by
   * slicing. */
  int (*precise_slice_block)(CPUState *cpu, uint32_t block_pc, uint32_t block_length, uint32_t force);
} PsxDyncodeHooks;

/* Registers a table (copied); null entries, or a null table, answer
 * neutrally. */
void psx_dyncode_register(const PsxDyncodeHooks *hooks);

/* The registered table; every entry is callable. */
extern PsxDyncodeHooks g_psx_dyncode;

#ifdef __cplusplus
}
#endif
#endif
