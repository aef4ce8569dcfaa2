// frontend/menu/fallback_menu.cpp — the fallback game menu.
//
// Least form: the disc tray holds fewer than two discs until the CD-ROM
// controller keeps a roster, so the menu has no model: it never opens, and
// the host overlay shows the savestate menu's image alone.
#include "frontend/menu/fallback_menu.h"

#include "state/psx_savestate_menu.h"

extern "C" {
int psx_runtime_menu_is_open(void) { return 0; }
int psx_runtime_menu_open(void) { return 0; }
int psx_host_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  return psx_savestate_menu_overlay_image(pixels, w, h);
}
}
