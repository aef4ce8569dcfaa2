/* textures/mod_texture_banks.h — mod-defined texture banks, as the GPU sees
 * them. No texture-packet region is registered yet: no packet belongs to a
 * bank and none carries a precision trailer. */
#ifndef QV_TEXTURES_MOD_TEXTURE_BANKS_H
#define QV_TEXTURES_MOD_TEXTURE_BANKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bank of a 9-word gouraud textured triangle (0x34-0x37) in a registered
 * region; 0 when it belongs to none. */
uint16_t mod_texture_packet_bank(uint32_t addr, const uint32_t *words, uint32_t word_count);

/* 1 with the outputs filled when the packet carries its precision trailer
 * (3 weights, 6 coordinates); 0 otherwise. */
int mod_texture_packet_precision(uint32_t addr, float weights[3], float coords[6]);

/* The 16-bit pixels of bank id (its low 16 bits; 0 is never a bank) with
 * its size; null when the bank does not exist. */
const uint16_t *mod_texture_bank_pixels(uint32_t id, int *width, int *height);
/* 1 when texture-bank batching is on, a bank is selected, mask checking is
 * off and the semi-transparency mode is 0, 1 or 3; else 0. */
int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi);

#ifdef __cplusplus
}
#endif
#endif
