#include "textures/mod_texture_banks.h"

extern "C" uint16_t mod_texture_packet_bank(uint32_t, const uint32_t *, uint32_t) { return 0; }
extern "C" int mod_texture_packet_precision(uint32_t, float *, float *) { return 0; }
