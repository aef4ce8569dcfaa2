/* runtime/include/psx_overlay_loader.h — the shard loader (native libraries of guest code
 * loaded at run time), as the console core sees it.
 *
 * Stores into watched code pages reach the write checks (the loader's
 * validation and self-modification blacklist); the escape fix-ups charge a
 * running shard's counted cycles and abandon a shadow comparison; the
 * callback table handed to shard libraries and BIOS modules is filled by
 * overlay_loader_callbacks (dyncode/overlay_loader.h lists its slots).
 *
 * The pending-cycles hook and the text-image bounds are the execution
 * core's (runtime/run_flags.cpp); the functions and the callback table's
 * storage are dyncode/'s. */
#ifndef PSX_OVERLAY_LOADER_H
#define PSX_OVERLAY_LOADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Charges the cycles native shard code ran but has not charged; null when
 * no shard code runs. The hooked writes call it first. */
extern void (*g_overlay_flush_pending_cycles)(void);

/* Physical start and end of the game executable's text image; the frontend
 * sets them once at start-up. */
extern uint32_t g_text_image_lo;        /* 0x10000 */
extern uint32_t g_overlay_region_floor; /* 0x98000 */
/* Both back to those defaults (tests). */
void psx_text_image_reset_for_tests(void);

/* The runtime callback table: 54 pointer-sized slots in a fixed order, handed
 * to every shard library and BIOS module. pgxp_hooks_table is its storage. */
#define PSX_OVERLAY_CALLBACK_SLOTS 54
extern void *pgxp_hooks_table[PSX_OVERLAY_CALLBACK_SLOTS];
void **overlay_loader_callbacks(void);

const char *overlay_loader_arch_abi(void); /* architecture tag of compiled code */

void overlay_loader_active_write_check(uint32_t ram_offset, uint32_t width);
void overlay_loader_note_code_write(void);
void overlay_loader_resync_validation_after_restore(void);
void overlay_loader_shadow_escape_fixup(uint32_t epoch, uint32_t pc);
int overlay_loader_shadow_native_thread_switch_bail(void);
void overlay_loader_shadow_scheduler_escape_fixup(void);
int psx_overlay_shadow_diff_active(void); /* non-zero during a shadow-diff replay */

#ifdef __cplusplus
}
#endif
#endif
