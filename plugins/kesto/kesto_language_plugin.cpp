// plugins/kesto/kesto_language_plugin.cpp — "kesto.language": the game's
// language word set to the player's choice of the five European languages
// (Japanese plays over English), while the player may still change it in
// the game.
#include <cstring>

#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_plugins.h"

namespace kesto = qv::plugins::kesto;

namespace {

constexpr uint32_t kEnglish = 2;

struct LanguageState {
  uint32_t language = kEnglish;
  bool force_english = false;
};
LanguageState s;

void kesto_language_activate() {
  char value[16];
  if (!psx_mod_option_value("kesto.localization.language", "language", "language", value, sizeof value))
    std::strcpy(value, "en");
  constexpr const char *kCodes[5] = {"it", "es", "en", "de", "fr"};
  s.language = kEnglish;
  for (uint32_t i = 0; i < 5; ++i)
    if (std::strcmp(value, kCodes[i]) == 0) s.language = i;
  s.force_english = std::strcmp(value, "ja") == 0;
}

void kesto_language_vblank() {
  if (!psx_mod_game_started()) return;
  const uint32_t word = psx_mod_read_word(kesto::addr::kLanguageWord);
  if (word == kEnglish && s.language != kEnglish)
    psx_mod_write_word(kesto::addr::kLanguageWord, s.language);
  else if (word != kEnglish && s.force_english)
    psx_mod_write_word(kesto::addr::kLanguageWord, kEnglish);
}
}  // namespace

void kesto_register_language_plugin() {
  psx_mod_register_activation_plugin("kesto.language", kesto_language_activate);
  psx_mod_register_vblank_plugin("kesto.language", kesto_language_vblank);
}
