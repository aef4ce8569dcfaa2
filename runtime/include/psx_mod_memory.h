/* runtime/include/psx_mod_memory.h — mod memory arenas and the GPU packet key.
 *
 * Two bump-allocated arenas in physical space the console leaves empty: mod
 * memory at 0x1F000000 (1 MiB, guest addresses 0x9F000000 + offset) and
 * GPU-DMA memory at 0x00800000 (8 MiB, 0x80800000 + offset, reachable by
 * 24-bit DMA addresses). Only bytes below an arena's fill level are visible
 * to the guest. While a render pass re-runs guest drawing, stores go through
 * render_pass_store: arena pages are journaled so the pass can be rolled
 * back. Compiles as C11 and C++. */
#ifndef PSX_MOD_MEMORY_H
#define PSX_MOD_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_MOD_MEMORY_CAP 0x100000u
#define PSX_MOD_GPU_DMA_CAP 0x800000u

extern uint8_t mod_memory[PSX_MOD_MEMORY_CAP];
extern uint32_t mod_memory_used;
extern uint8_t mod_gpu_dma_memory[PSX_MOD_GPU_DMA_CAP];
extern uint32_t mod_gpu_dma_memory_used;
extern uint64_t g_render_pass_mod_pages;
extern uint64_t g_render_pass_dropped_writes[6];

uint32_t psx_mod_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_mod_gpu_dma_memory_alloc(uint32_t length, uint32_t alignment);
uint32_t psx_gpu_packet_key(uint32_t guest_addr);
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t dma_addr);
int psx_mod_gpu_dma_memory_contains(uint32_t guest_addr, uint32_t length);

/* Section 17; present only when an arena is in use. */
uint32_t psx_mod_memory_snapshot_bytes(void);
size_t psx_mod_memory_snapshot_write(uint8_t *out, size_t cap);
int psx_mod_memory_snapshot_validate(const uint8_t *in, size_t len);
int psx_mod_memory_snapshot_read(const uint8_t *in, size_t len);
uint32_t psx_mod_memory_layout_cookie(void);

void render_pass_store(uint32_t addr, uint32_t value, uint32_t width);
int rp_mod_journal(uint8_t *arena_base, uint32_t bit_base, uint32_t offset, uint32_t length);
void render_pass_mod_arenas_rollback(void);
uint64_t render_pass_mod_arenas_hash(void);

#ifdef __cplusplus
}
#endif
#endif
