#include "textures/mod_texture_banks.h"

extern "C" uint16_t mod_texture_packet_bank(uint32_t, const uint32_t *, uint32_t) { return 0; }
extern "C" int mod_texture_packet_precision(uint32_t, float *, float *) { return 0; }

// No bank provider is registered yet: no bank exists, and batching of bank
// draws is never switched on.
extern "C" const uint16_t *mod_texture_bank_pixels(uint32_t, int *width, int *height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return nullptr;
}
extern "C" int mod_texture_bank_batchable(int, int, int) { return 0; }
