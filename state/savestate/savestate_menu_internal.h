// state/savestate/savestate_menu_internal.h — the savestate menu's state, shared by
// the module's queries (psx_savestate_menu.cpp) and its picture
// (psx_savestate_menu_image.cpp). Kept apart so that the frontend's
// on-screen display, which only asks whether the menu is open, does not
// take in the picture with the slot files it reads.
#pragma once

namespace qv::state {

struct SavestateMenuState {
  int open = 0;
  int selected = 0;  // 0..11
  int dirty = 1;     // the picture must be drawn before it is handed out
};
SavestateMenuState &savestate_menu_state();

}  // namespace qv::state
