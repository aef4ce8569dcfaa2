/* runtime/include/psx_overlay_loader.h — the shard loader (native libraries of guest code
 * loaded at run time), as the console core sees it.
 *
 * Stores into watched code pages reach the write checks (the loader's
 * validation and self-modification blacklist); the escape fix-ups charge a
 * running shard's counted cycles and abandon a shadow comparison; the
 * callback table handed to shard libraries and BIOS modules is filled by
 * overlay_loader_callbacks (dyncode/loader/overlay_loader.h lists its slots). The
 * core reaches them through the table dyncode/ registers
 * (psx_dyncode_hooks.h).
 *
 * The pending-cycles hook and the text-image bounds are the execution
 * core's (runtime/hooks/run_flags.cpp); the functions and the callback table's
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

/* The runtime callback table handed to every shard library and BIOS module:
 * 54 pointer-sized slots in a fixed order. */
#define PSX_OVERLAY_CALLBACK_SLOTS 54

#ifdef __cplusplus
}
#endif
#endif
