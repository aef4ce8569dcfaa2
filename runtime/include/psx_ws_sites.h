/* runtime/include/psx_ws_sites.h — the widescreen engine's hooks as
 * separately compiled code reaches them.
 *
 * At the instruction addresses game.toml names, the widescreen engine (GPU)
 * replaces an instruction's result by a widened one. Translated code was
 * built with the calls in place; shard libraries and BIOS modules reach the
 * same hooks through the shard loader's callback table, which takes them
 * from the table below. The pointer is the execution core's
 * (runtime/hooks/run_flags.cpp). */
#ifndef PSX_WS_SITES_H
#define PSX_WS_SITES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's hooks at the sites of separately compiled code, in the
 * order of their slots 12-15, 34, 36-41, 44, 47-49. The GPU publishes them
 * when it initialises, with an atomic store that other threads read with an
 * atomic load; null before. */
#define PSX_WS_SHARD_HOOKS 15
extern void *const *g_psx_ws_shard_hooks;

#ifdef __cplusplus
}
#endif
#endif
