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

/* Where a store made during a render pass may land. */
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

/* 1 when an I/O read may proceed (always, outside a pass). */
int render_pass_mmio_read_allowed(uint32_t phys, int width);

/* Performs a store made during a pass into RAM, the scratchpad or an allowed
 * I/O register (GP0 words, GP1 commands 0x04 and 0x10, I_STAT/I_MASK, DMA
 * channel 2 and 6 registers, DPCR/DICR) and returns -1; else the drop
 * reason, with nothing written. width is 1, 2 or 4. */
int render_pass_store_to(const RenderPassStoreTarget *target, uint32_t addr, uint32_t value,
                         uint32_t width);

/* Resets render-pass, stereo and frame-trace state when a game session
 * starts. */
void render_pass_reset_session(void);

/* Called by the GTE before every RTPS and RTPT when set; non-zero means the
 * hook changed control registers 0-7 for this command. */
extern int (*g_psx_projection_command)(CPUState *cpu, uint32_t command, bool charge_latency);

#ifdef __cplusplus
}
#endif
#endif
