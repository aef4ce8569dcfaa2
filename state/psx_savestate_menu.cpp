// state/psx_savestate_menu.cpp — the savestate slot menu's picture.
//
// Least form: the open flag and the highlighted slot are kept, but the
// picture is not drawn yet, so no image is ever offered.
#include "state/psx_savestate_menu.h"

namespace {
constexpr int kLastSlot = 11;
struct SavestateMenu {
  int open = 0;
  int slot = 0;
};
SavestateMenu s_menu;
}  // namespace

extern "C" {
void psx_savestate_menu_set_state(int open, int slot) {
  s_menu.open = open ? 1 : 0;
  s_menu.slot = slot < 0 ? 0 : (slot > kLastSlot ? kLastSlot : slot);
}
int psx_savestate_menu_needs_present(void) { return s_menu.open; }
// No slot list is drawn yet, so there is nothing to read again.
void psx_savestate_menu_note_slots_changed(void) {}
int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  if (pixels) *pixels = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
}
