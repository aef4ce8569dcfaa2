/* textures/mod_texture_banks.h — mod texture banks: blocks of 16-bit texels
 * a plugin supplies from host memory, outside the console's VRAM, and the
 * packet arenas in guest memory in which it writes the textured triangles
 * that draw with them (a bank id in colour bytes the GPU ignores).
 *
 * Banks and arenas live until the process ends; a defined bank never
 * changes. Everything runs on the emulation thread; there is no lock. */
#ifndef QV_TEXTURES_MOD_TEXTURE_BANKS_H
#define QV_TEXTURES_MOD_TEXTURE_BANKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the plugin-facing operations (the mod API) ---- */
/* Copies width (1-1024) x height (1-512) texels under the id's low 16 bits
 * (0 is never a bank): 1, or 0 when refused. Defining a bank again answers
 * 1 only for the same size and texels, and keeps the first either way. */
int psx_mod_define_texture_bank(uint32_t id, uint32_t width, uint32_t height, const uint16_t *pixels);
/* The function asked to define a bank a draw needs; null removes it. */
void psx_mod_set_texture_bank_resolver(void (*resolver)(uint16_t id));
void psx_mod_set_texture_bank_batching(int on);
/* A packet arena of at least 40 bytes from the GPU-DMA mod memory (at most
 * 16 arenas): its guest address, or 0. */
uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment);

/* ---- what the GPU and the renderer ask ---- */
/* Bank of a 9-word gouraud textured triangle (0x34-0x37) lying in an
 * arena; 0 when it belongs to none. */
uint16_t mod_texture_packet_bank(uint32_t addr, const uint32_t *words, uint32_t word_count);

/* 1 with the outputs filled when the packet carries its precision record
 * behind it (marker, 3 weights in (0, 1], 6 coordinates in [-2048, 2048]);
 * 0 otherwise. */
int mod_texture_packet_precision(uint32_t addr, float weights[3], float coords[6]);

/* The 16-bit pixels of bank id (its low 16 bits) with its size; an
 * undefined bank is asked of the resolver once; null when it stays
 * undefined. */
const uint16_t *mod_texture_bank_pixels(uint32_t id, int *width, int *height);
/* 1 when texture-bank batching is on, a bank is selected, mask checking is
 * off and the semi-transparency mode is 0, 1 or 3; else 0. */
int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi);

/* ---- what the banks ask of the machine, registered by the program ----
 * at start-up (install_reports_and_banks in
 * frontend/boot/mod_machine_services.cpp); until then nothing is
 * allocated and nothing is read. */
typedef struct ModTextureBankGuest {
  /* Zeroed GPU-DMA mod memory: a guest address, or 0 (also in host-output
   * scope). */
  uint32_t (*alloc_gpu_dma_memory)(uint32_t length, uint32_t alignment);
  int32_t (*host_output_scope)(void); /* non-zero while host output runs */
  int (*peek_word)(uint32_t address, uint32_t *out); /* 1 with the word, without side effects */
} ModTextureBankGuest;

/* Takes the non-null entries; null resets every entry (no memory, no scope,
 * nothing readable). */
void mod_texture_banks_register_guest(const ModTextureBankGuest *guest);

#ifdef __cplusplus
}
#endif
#endif
