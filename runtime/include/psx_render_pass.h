/* runtime/include/psx_render_pass.h — render passes (checkpointed re-runs of
 * guest drawing), as the console core and the GTE see them.
 *
 * Nothing starts a render pass yet, so device reads are always allowed and
 * the projection hook stays null. The store planner is complete: it is what
 * decides where a store made during a pass may land. */
#ifndef PSX_RENDER_PASS_H
#define PSX_RENDER_PASS_H

#include <stdbool.h>
#include <stdint.h>

#include "psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where a store made during a render pass may land; the mod arena fills one
 * per store it hands over (runtime/mod/mod_arena.cpp). */
typedef struct RenderPassStoreTarget {
  uint8_t *ram;
  uint32_t ram_size;  /* a power of two */
  uint8_t *scratch;
  uint32_t scratch_size; /* 1,024 */
  uint32_t isolated;  /* 1: the store went to the instruction cache */
  void (*mmio_write)(uint32_t phys, uint32_t value, uint32_t width);
} RenderPassStoreTarget;

/* Drop reasons of render_pass_store_to (-1: the store was handled). */
enum RenderPassDrop {
  RENDER_PASS_STORE_DONE = -1,
  RENDER_PASS_DROP_SPU = 0,
  RENDER_PASS_DROP_CDROM = 1,
  RENDER_PASS_DROP_TIMERS = 2,
  RENDER_PASS_DROP_DMA = 3,
  RENDER_PASS_DROP_GPU_PORT = 4,
  RENDER_PASS_DROP_OTHER = 5
};

/* What the console core asks of the render-pass machinery
 * (render/framegen/render_pass/), as a table it registers at start-up
 * (render_pass_register_core_hooks in render/framegen/render_pass/render_pass.cpp,
 * called from register_services in frontend/services/host_services.cpp
 * while the program starts). Each
 * entry carries the name of the function it stands for
 * (render/framegen/render_pass/render_pass.h). Until a table is registered
 * no pass can run: device reads are allowed and a store handed over is
 * dropped (RENDER_PASS_DROP_OTHER). */
typedef struct PsxRenderPassHooks {
  /* 1 when an I/O read may proceed (always, outside a pass). */
  int (*render_pass_mmio_read_allowed)(uint32_t phys, int width);
  /* Performs a store made during a pass and returns -1, else the drop
   * reason with nothing written. */
  int (*render_pass_store_to)(const RenderPassStoreTarget *target, uint32_t addr, uint32_t value,
                              uint32_t width);
} PsxRenderPassHooks;

/* Registers a table (copied); null entries, or a null table, answer
 * neutrally. */
void psx_render_pass_register(const PsxRenderPassHooks *hooks);

/* The registered table; every entry is callable. */
extern PsxRenderPassHooks g_psx_render_pass_hooks;

/* Called by the GTE before every RTPS and RTPT when set; non-zero means the
 * hook changed control registers 0-7 for this command. */
extern int (*g_psx_projection_command)(CPUState *cpu, uint32_t command, bool charge_latency);

#ifdef __cplusplus
}
#endif
#endif
