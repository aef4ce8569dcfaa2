// state/psx_rewind_browser.cpp — the rewind browser as the host frame and
// the presenters drive it: the capture cadence, the browser's opening, and
// the strip that slides in over the picture.
//
// Least form: rewind keeps no snapshots yet, so the browser never opens (a
// toggle is refused and changes nothing) and the strip is never shown.
#include "state/psx_rewind.h"

extern "C" {
void psx_rewind_note_frame(void) {}
int psx_rewind_toggle(void) { return 0; }
int psx_rewind_is_open(void) { return 0; }
int psx_rewind_title_blocked(void) { return 0; }
void psx_rewind_present_tick(uint32_t) {}
void psx_rewind_nav_held(int, int, int, int, uint32_t) {}
float psx_rewind_slide(void) { return 0.0f; }
int psx_rewind_needs_present(void) { return 0; }
int psx_rewind_overlay_image(const uint32_t **pixels, int *w, int *h) {
  if (pixels) *pixels = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
}
