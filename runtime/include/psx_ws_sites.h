/* runtime/include/psx_ws_sites.h — the widescreen engine's hooks as
 * separately compiled code reaches them.
 *
 * At the instruction addresses game.toml names, the widescreen engine (GPU)
 * replaces an instruction's result by a widened one. Translated code was
 * built with the calls in place (the cull and placement hooks below, which
 * gpu/ws/ defines and gpu/gpu_widescreen.h passes on to the GPU's own
 * users); shard libraries and BIOS modules reach the same hooks through the
 * shard loader's callback table, which takes them from the table of
 * pointers below. The pointer is the execution core's
 * (runtime/hooks/run_flags.cpp). Compiles as C11 and as C++. */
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

/* ---- gpu/ws/: the cull and placement sites (ws_cull_hooks.cpp) and the x
 * margin M (gpu_ws_config.cpp) ----
 * Translated code calls these in place of the instruction at a configured
 * site; each returns what the instruction produces, widened by M (unchanged
 * while M is 0). */
int psx_ws_x_margin(void);
uint32_t psx_ws_cull_slti(uint32_t rs, uint32_t imm);        /* SLTI: rs < imm + M */
uint32_t psx_ws_cull_bltz_hi(uint32_t rs);                   /* BLTZ taken on an upper-half x */
uint32_t psx_ws_cull_sxy_and(uint32_t acc, uint32_t vertex); /* AND of a vertex fold */
uint32_t psx_ws_backdrop_x(uint32_t x);                      /* x stored at a backdrop site */

#ifdef __cplusplus
}
#endif
#endif
