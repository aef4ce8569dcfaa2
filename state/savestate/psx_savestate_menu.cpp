// state/savestate/psx_savestate_menu.cpp — what the savestate menu's picture shows:
// whether the menu is open, the highlighted slot, and whether the picture
// must be drawn again (psx_savestate_menu_image.cpp draws it).
#include "state/savestate/psx_savestate_menu.h"

#include <algorithm>

#include "state/savestate/savestate.h"
#include "state/savestate/savestate_menu_internal.h"

namespace qv::state {

SavestateMenuState &savestate_menu_state() {
  static SavestateMenuState s;
  return s;
}

}  // namespace qv::state

extern "C" {

void psx_savestate_menu_set_state(int open, int slot) {
  qv::state::SavestateMenuState &m = qv::state::savestate_menu_state();
  const int o = open ? 1 : 0;
  const int s = std::clamp(slot, 0, SAVESTATE_SLOTS - 1);
  if (o != m.open || s != m.selected) m.dirty = 1;
  m.open = o;
  m.selected = s;
}

void psx_savestate_menu_note_slots_changed(void) { qv::state::savestate_menu_state().dirty = 1; }

int psx_savestate_menu_needs_present(void) { return qv::state::savestate_menu_state().open; }

}  // extern "C"
