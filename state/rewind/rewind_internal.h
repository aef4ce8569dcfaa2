// state/rewind/rewind_internal.h — rewind's state, shared by its files: the
// settings and their resolution, configuration and the capture cadence
// (psx_rewind.cpp), the safe-point capture and load (psx_rewind_poll.cpp),
// the browser (psx_rewind_browser.cpp) and its picture
// (psx_rewind_overlay.cpp). The queries the frontend's on-screen display
// asks live with the state itself (rewind_state.cpp), which reaches nothing
// else. Emulation thread only. Not for use outside state/.
#pragma once

#include <cstdint>

#include "state/rewind/rbe_snap_ring.h"

namespace qv::state {

constexpr int kRewindThumbW = 128, kRewindThumbH = 96;
constexpr uint32_t kNoCapture = 0xFFFFFFFFu;

struct RewindThumb {
  uint32_t tick;
  uint32_t pixels[kRewindThumbW * kRewindThumbH];  // 0xAARRGGBB, rows top to bottom
};

struct RewindState {
  // Settings: the player's preferences (-1 unset) and the values in force.
  int enabled_pref = -1, interval_pref = -1, depth_pref = -1;
  int enabled = -1;  // -1 until resolved
  uint32_t interval = 15, fmv_interval = 4, depth = 50;

  int configured = 0;
  RbeSnapRing *ring = nullptr;
  RewindThumb *thumbs = nullptr;  // capture order, oldest first
  uint32_t alloc_depth = 0;  // thumbnails allocated; the list never holds more
  int count = 0, sel = 0;
  uint32_t frame = 0;  // counts the frames in which rewind was eligible
  uint32_t last_capture_frame = kNoCapture;
  int capture_due = 0;
  uint32_t bios = 0, entry = 0;
  int title_blocked = 0;
  int open = 0;
  int load_pending = 0;
  uint32_t load_tick = 0;
  // Slide animation: 1 opening, -1 closing, 0 idle; start in ms (0: not yet).
  int anim_dir = 0;
  uint32_t anim_t0 = 0;
  float slide = 0.0f;
  int left_was = 0, right_was = 0, acc_was = 0, can_was = 0;
  int rep_dir = 0;
  uint32_t rep_next = 0;
  int panel_dirty = 1;  // the overlay picture must be drawn again
};
RewindState &rewind();

// Reads the environment and preferences into the values in force, once.
void rewind_resolve_settings();
// Enabled, configured and with a ring.
bool rewind_ready();
// The browser closes (and slides out).
void rewind_close();
// The settings' snapping: the nearest of 1, 4, 8, 12 or 15 frames, and of
// 50, 100, 150 or 200 snapshots; ties go to the smaller.
uint32_t rewind_snap_interval(uint32_t frames);
uint32_t rewind_snap_depth(uint32_t snapshots);

}  // namespace qv::state
