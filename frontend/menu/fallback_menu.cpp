// frontend/menu/fallback_menu.cpp — see fallback_menu.h.
#include "frontend/menu/fallback_menu.h"

#include <cstdio>
#include <cstring>

#include "disc/disc_tray.h"
#include "launcher/runtime_ui/runtime_ui.h"
#include "state/netplay/psx_netplay.h"
#include "state/savestate/psx_savestate_menu.h"

namespace {

constexpr uint32_t kBackdrop = 0xFF10151Cu;  // opaque dark blue-grey under the panel
constexpr const char *kNoDisc = "No disc inserted";

// Static storage, so ui starts null and stays null until init finds at least two discs; open
// refuses to run without it. The disc field is only the choice being made, not what is in the
// drive.
struct FallbackMenuState {
  VelderRuntimeUi *ui;
  int disc;  // the disc chosen in the menu, 1-based
  int enabled = 1;
  char mounted[64];  // the subtitle
  uint32_t image[kFallbackMenuWidth * kFallbackMenuHeight];
};
FallbackMenuState s;

// Not const, because init writes the disc count into the first row's max. Keep the disc row at
// index 0. The ids matter too: enabled() tests the "media." prefix and action() looks for
// "media.insert".
VelderRuntimeUiItem s_items[] = {
    {"media.disc", "Disc", "Selected disc", "Choose a disc, then select Insert disc and resume.", kVelderUiRange, 1,
     1, 1, nullptr, 0, nullptr},
    {"media.insert", "Disc", "Insert disc and resume", "Change the disc while keeping your game running.",
     kVelderUiAction, 0, 0, 0, nullptr, 0, nullptr},
    {"system.resume", "Game", "Resume", "Return to your game without changing discs.", kVelderUiAction, 0, 0, 0,
     nullptr, 0, nullptr},
};

bool netplay_on() { return psx_netplay_active() != 0; }

bool id_is(const VelderRuntimeUiItem *item, const char *id) { return item && item->id && std::strcmp(item->id, id) == 0; }

int get_value(void *, const VelderRuntimeUiItem *, int *out) {
  *out = s.disc;  // only "media.disc" shows it
  return 1;
}
// Passes through the public select function, so a value outside 1..count, or one set during
// netplay, is refused with 0 and the old choice stays.
int set_value(void *, const VelderRuntimeUiItem *, int value) { return psx_runtime_menu_select_disc(value); }
int enabled(void *, const VelderRuntimeUiItem *item) {
  // Tested at each query rather than once at open, so both disc rows go dead if netplay starts
  // while the menu is up. Resume stays usable.
  if (item && item->id && std::strncmp(item->id, "media.", 6) == 0)
    return psx_disc_tray_disc_count() >= 2 && !netplay_on() ? 1 : 0;
  return 1;
}
int action(void *, const VelderRuntimeUiItem *item) {
  if (id_is(item, "media.insert"))
    psx_runtime_menu_insert();
  else
    psx_runtime_menu_close();
  return 0;  // the menu shows no "Done": it closed, or shows why not
}

}  // namespace

extern "C" {

void psx_runtime_menu_init(void) {
  // Destroying the old model first lets init run again for another disc set. With fewer than two
  // discs the pointer then stays null, which is how the rest of the file knows there is no menu.
  velder_runtime_ui_destroy(s.ui);
  s.ui = nullptr;
  s.disc = 0;
  s.enabled = 1;
  const int count = psx_disc_tray_disc_count();
  if (count < 2) return;
  s_items[0].max = count;
  VelderRuntimeUiDesc d{};
  d.title = "Game menu";
  d.subtitle = s.mounted;
  d.items = s_items;
  d.item_count = sizeof s_items / sizeof s_items[0];
  d.get = get_value;
  d.set = set_value;
  d.action = action;
  d.enabled = enabled;
  d.profile = "psx";
  d.confirm_label = "Enter / Cross";
  d.back_label = "Esc / Circle";
  s.ui = velder_runtime_ui_create(&d);
}

int psx_runtime_menu_open(void) {
  if (!s.ui || !s.enabled || netplay_on()) return 0;
  s.disc = psx_disc_tray_mounted_disc();
  if (s.disc > 0) {
    std::snprintf(s.mounted, sizeof s.mounted, "Mounted: Disc %d", s.disc);
  } else {
    std::snprintf(s.mounted, sizeof s.mounted, "%s", kNoDisc);
    // The choice has to be a real disc number even with an empty drive, so it falls back to disc
    // 1. With disc 2 mounted the subtitle reads "Mounted: Disc 2" and the choice starts at 2.
    s.disc = 1;
  }
  velder_runtime_ui_open(s.ui);
  // Clears the reason a failed insert may have left from the previous opening.
  velder_runtime_ui_set_status(s.ui, nullptr);
  return 1;
}

void psx_runtime_menu_close(void) { velder_runtime_ui_close(s.ui); }

int psx_runtime_menu_is_open(void) { return velder_runtime_ui_is_open(s.ui); }

void psx_runtime_menu_input(int code, int repeat) {
  if (code < 0 || code > kVelderUiInputAccept) return;
  velder_runtime_ui_handle_input(s.ui, code, 1, repeat);
}

int psx_runtime_menu_select_disc(int disc) {
  if (!psx_runtime_menu_is_open() || disc < 1 || disc > psx_disc_tray_disc_count() || netplay_on()) return 0;
  s.disc = disc;
  return 1;
}

int psx_runtime_menu_insert(void) {
  if (!psx_runtime_menu_is_open()) return 0;
  // The tray gets the chosen number, not the mounted one. Only success closes the menu; a failure
  // keeps it open so the player can read the status and pick again.
  const int result = psx_disc_tray_cycle(s.disc, PSX_DISC_TRAY_FROM_MENU);
  if (result == PSX_DISC_TRAY_OK) {
    psx_runtime_menu_close();
    return 1;
  }
  // A failed open leaves the drive empty.
  if (psx_disc_tray_mounted_disc() == 0) std::snprintf(s.mounted, sizeof s.mounted, "%s", kNoDisc);
  velder_runtime_ui_set_status(s.ui, result == PSX_DISC_TRAY_OPEN_FAILED
                                         ? "Could not open that disc. Check its image files and try again."
                                         : "Disc changes are unavailable in this game mode.");
  return 0;
}

// 0 after init until the first open, so callers can't take it as a disc number before then.
int psx_runtime_menu_selected_disc(void) { return s.disc; }

VelderRuntimeUi *psx_runtime_menu_model(void) { return s.ui; }

void psx_runtime_menu_set_fallback_enabled(int enabled_flag) {
  s.enabled = enabled_flag != 0 ? 1 : 0;
  // Only disabling acts at once; enabling just permits a later open.
  if (!s.enabled) psx_runtime_menu_close();
}

int psx_runtime_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  if (!psx_runtime_menu_is_open()) return 0;
  // The buffer still holds the previous frame, so it is refilled before drawing; otherwise old
  // pixels would remain wherever the renderer leaves the backdrop uncovered. The row stride passed
  // below is 640 * 4 = 2560 bytes.
  for (uint32_t &p : s.image) p = kBackdrop;
  velder_runtime_ui_render_argb8888(s.ui, s.image, kFallbackMenuWidth, kFallbackMenuHeight, kFallbackMenuWidth * 4);
  *pixels = s.image;
  *w = kFallbackMenuWidth;
  *h = kFallbackMenuHeight;
  return 1;
}

int psx_host_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  // The fallback menu wins when both could show; the savestate menu is asked only after this one
  // reports closed.
  if (psx_runtime_menu_overlay_image(pixels, w, h)) return 1;
  return psx_savestate_menu_overlay_image(pixels, w, h);
}

}  // extern "C"
