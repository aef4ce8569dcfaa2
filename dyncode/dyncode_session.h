/* dyncode/dyncode_session.h — run-time loaded code as the frontend's
 * start-up and shutdown use it: the start-up switches, the order of the
 * shutdown of the compiler and the capture store (each declared by its
 * module), and the slicing counters printed at exit.
 *
 * The shutdown stops the compiler's run, waits for the capture writers and
 * writes the last snapshot. */
#ifndef QV_DYNCODE_DYNCODE_SESSION_H
#define QV_DYNCODE_DYNCODE_SESSION_H

#include <stdint.h>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dispatch/load_accel.h"
/* The slicing counters printed at exit (g_slice_*, g_dirty_ram_insns_run). */
#include "dyncode/dispatch/precise_slice.h"
#include "dyncode/interp/interp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Start-up switches ------------------------------------------------------- */
/* PSX_PRECISE_SLICE with first character "1" turns slicing on; the switch
 * as set. */
uint32_t psx_precise_slice_init_from_env(void);
/* The vsync-query routine's event-horizon sites (dyncode/dispatch/load_accel.h). */

/* ---- Host frame --------------------------------------------------------------------- */
/* overlay_autocapture_tick (dyncode/capture/overlay_capture.h), before the
 * code provider's poll. */

/* ---- Shutdown ---------------------------------------------------------------------- */
/* In this order: autocompile_shutdown (dyncode/compiler/autocompile.h), then
 * overlay_autocapture_shutdown, overlay_capture_wait_pending and
 * overlay_capture_write_json (dyncode/capture/overlay_capture.h). */

#ifdef __cplusplus
}
#endif
#endif
