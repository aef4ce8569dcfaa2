// frontend/video/frame/slot_menu.cpp — the savestate slot menu's state and
// input.
#include "frontend/video/frame/slot_menu.h"

#include <cstdio>

#include <SDL2/SDL.h>

#include "runtime/include/qv_assert.h"

namespace {
// The state outlives the menu: closing changes only open, so the menu opens again on the slot last
// highlighted. Handlers that change open or slot call tell afterwards, or the picture would fall
// behind.
SlotMenuState s;

void tell(const SlotMenuHost &host) { host.menu_state(s.open, s.slot); }

void close_menu(const SlotMenuHost &host) {
  s.open = 0;
  tell(host);
  host.osd("Save states closed", 800);
}

void step(const SlotMenuHost &host, int dir) {
  // Adding the slot count keeps the remainder from going negative: from slot 0 a step of -1 gives
  // (0 - 1 + 12) % 12 = 11, and from slot 11 a step of +1 gives 0.
  s.slot = (s.slot + dir + kSlotMenuSlots) % kSlotMenuSlots;
  tell(host);
}

void select(const SlotMenuHost &host, int slot) {
  QV_ASSERT(slot >= 0 && slot < kSlotMenuSlots);  // slot_of_key names only the row's twelve keys
  s.slot = slot;
  tell(host);
}

// Keys 1..9, 0, minus and equals pick slots 0..11 as they lie on the row.
int slot_of_key(int32_t sym) {
  if (sym >= SDLK_1 && sym <= SDLK_9) return int(sym - SDLK_1);
  if (sym == SDLK_0) return 9;
  if (sym == SDLK_MINUS) return 10;
  if (sym == SDLK_EQUALS) return 11;
  return -1;
}
}  // namespace

const SlotMenuState &slot_menu_state() { return s; }
void slot_menu_reset_for_test() { s = SlotMenuState{}; }

void slot_menu_toggle(const SlotMenuHost &host, int32_t keycode, int open) {
  if (open) {
    s.open = 1;
    s.open_key = keycode;
    // Set for a key opening too; the first pad poll that finds the shortcut up clears it.
    s.ignore_toggle_release = 1;
    tell(host);
  } else {
    close_menu(host);
  }
}

void slot_menu_key_up(int32_t sym) {
  // Until this release slot_menu_key_down ignores the opening key, so the press that opened the
  // menu cannot also close it.
  if (s.open_key != 0 && sym == s.open_key) s.open_key = 0;
}

void slot_menu_key_down(const SlotMenuHost &host, int32_t sym, uint16_t mod, int repeat, bool menu_hotkey) {
  // Holding an arrow key moves one slot only; auto-repeat exists just for the pad.
  if (repeat || (s.open_key != 0 && sym == s.open_key)) return;
  if (const int slot = slot_of_key(sym); slot >= 0) {
    select(host, slot);
  } else if (menu_hotkey || sym == SDLK_ESCAPE || sym == SDLK_BACKSPACE) {
    close_menu(host);
  } else if (sym == SDLK_LEFT || sym == SDLK_UP) {
    step(host, -1);
  } else if (sym == SDLK_RIGHT || sym == SDLK_DOWN) {
    step(host, +1);
  } else if (sym == SDLK_s) {
    slot_menu_submit(host, 1);
  } else if (sym == SDLK_l) {
    slot_menu_submit(host, 0);
  } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER || sym == SDLK_SPACE) {
    slot_menu_submit(host, (mod & KMOD_SHIFT) != 0 ? 1 : 0);
  }
}

void slot_menu_pad_poll(const SlotMenuHost &host, const SlotMenuPad &in, uint32_t now_ms) {
  SlotMenuPad pad = in;
  if (!pad.present) {
    pad = SlotMenuPad{};
    s.ignore_toggle_release = 0;
  }
  if (s.ignore_toggle_release) {
    if (!pad.toggle) s.ignore_toggle_release = 0;
    // While masked, prev_toggle is stored as false, so the first press after the release counts as
    // new and closes the menu.
    pad.toggle = false;
  }
  const bool load = pad.load && !s.prev_load, save = pad.save && !s.prev_save;
  const bool cancel = pad.cancel && !s.prev_cancel, toggle = pad.toggle && !s.prev_toggle;
  s.prev_load = pad.load;
  s.prev_save = pad.save;
  s.prev_cancel = pad.cancel;
  s.prev_toggle = pad.toggle;

  if (load) slot_menu_submit(host, 0);
  if (save) slot_menu_submit(host, 1);
  if ((toggle || cancel) && s.open) close_menu(host);
  // A submit or close above may have ended the menu, and a held direction must not move the slot
  // after that.
  if (!s.open) return;

  const int dir = pad.next ? 1 : (pad.prev ? -1 : 0);
  // A new or reversed direction steps at once, and a held one again after 160 ms. Unsigned
  // subtraction keeps the interval right when the tick counter wraps.
  if (dir == 0) {
    s.held_dir = 0;
  } else if (dir != s.held_dir || now_ms - s.last_step_ms >= kSlotMenuRepeatMs) {
    s.held_dir = dir;
    s.last_step_ms = now_ms;
    step(host, dir);
  }
}

int slot_menu_submit(const SlotMenuHost &host, int save) {
  if (host.title_blocked() || !host.mods_allow_states()) {
    host.osd("Save states are unavailable in this game mode", 1800);
    return 0;
  }
  const int slot = s.slot;
  const bool netplay = host.netplay_active() != 0;
  if (!save) {
    if (!host.slot_exists(slot)) {
      char text[32];
      std::snprintf(text, sizeof text, "Slot %d is empty", slot + 1);
      host.osd(text, 1200);
      return 0;
    }
    host.before_load();
  }
  if (netplay && !host.netplay_is_host()) {
    host.osd("Save states are host-only in netplay", 1500);
    return 0;
  }
  int accepted = 0;
  if (netplay) accepted = save ? host.netplay_request_save(slot) : host.netplay_request_load(slot);
  else accepted = save ? host.request_save(slot) : host.request_load(slot);
  // A refused request leaves the menu open for another choice. The open test covers calls made
  // while the menu is closed, which need no picture update.
  if (accepted && s.open) {
    s.open = 0;
    tell(host);
  }
  return accepted;
}
