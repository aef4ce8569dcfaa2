// plugins/kesto/kesto_dev_menu_plugin.cpp — "kesto.devmenu": the game's
// own developer menu (level 0) in place of the start-up level (41), every
// time or only once after start.
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kMenuLevel = 0, kStartupLevel = 41;

struct DevMenuState {
  // -1 stands for no level loaded yet; 0 would not do, as it is the menu's own number.
  int32_t previous_level = -1;
  bool startup_pending = true;
  bool open_every_time = true;
};
DevMenuState s;

void kesto_dev_menu_activate() {
  // An absent option also differs from "startup", so the menu then opens every time.
  s.open_every_time = option("kesto.debug.dev-menu", "dev_menu", "open_on") != "startup";
  s.startup_pending = true;
  s.previous_level = -1;
}

void kesto_dev_menu_reset() {
  s.startup_pending = true;
  s.previous_level = -1;
}

// A loaded savestate is past the start-up: the menu does not replace it.
void kesto_dev_menu_savestate() {
  s.startup_pending = false;
  // Keeps the menu check below right for a state saved inside the menu.
  s.previous_level = int32_t(psx_mod_read_word(addr::kCurrentLevel));
}

void kesto_dev_menu_level_load(CPUState *, uint32_t) {
  if (!psx_mod_game_started()) return;
  uint32_t level = psx_mod_read_word(addr::kRequestedLevel);
  if (level == kStartupLevel) {
    // A start-up level requested from the menu itself is let through; otherwise choosing level 41
    // there would lead straight back to the menu.
    if (s.previous_level != int32_t(kMenuLevel) && (s.open_every_time || s.startup_pending)) {
      psx_mod_write_word(addr::kRequestedLevel, kMenuLevel);
      level = kMenuLevel;
    }
    // The one-time chance is used up by the first request for either level, whether or not it was
    // replaced.
    s.startup_pending = false;
  } else if (level == kMenuLevel) {
    s.startup_pending = false;
  }
  // Records the level after replacement, so a redirected request counts as the menu and the next
  // request for 41 loads normally.
  s.previous_level = int32_t(level);
}
}  // namespace

void kesto_register_dev_menu_plugin() {
  constexpr const char *kId = "kesto.devmenu";
  psx_mod_register_activation_plugin(kId, kesto_dev_menu_activate);
  psx_mod_register_session_reset_plugin(kId, kesto_dev_menu_reset);
  psx_mod_register_savestate_plugin(kId, kesto_dev_menu_savestate);
  psx_mod_register_function_entry_plugin(kId, addr::kLevelLoader, kesto_dev_menu_level_load);
}
