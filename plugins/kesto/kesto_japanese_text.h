// plugins/kesto/kesto_japanese_text.h — the texture-bank services
// "kesto.japanese_text" draws through: the mod API's banks by default
// (kTextureBanks in kesto_japanese_text_plugin.cpp); tests put their own in
// with kesto_japanese_text_use_bank_services.
#pragma once

#include <cstdint>

namespace qv::plugins::kesto {

struct JaBankServices {
  int (*define)(uint32_t id, uint32_t width, uint32_t height, const uint16_t *pixels);
  uint32_t (*alloc_packets)(uint32_t length, uint32_t alignment);
  int (*supported)(void);
};

// Another table (tests); null restores the mod API's. Clears the plugin's
// state, arenas included.
void kesto_japanese_text_use_bank_services(const JaBankServices *services);

}  // namespace qv::plugins::kesto
