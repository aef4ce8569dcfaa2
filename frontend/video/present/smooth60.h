// frontend/video/present/smooth60.h — sixty-frame smoothing: a scene the guest
// draws at 30 frames a second (each picture shown for two vblanks) is
// presented with a 50/50 mix of the old and the new picture at the vblank
// where the new one first appears; the new picture itself follows at the
// next vblank, where the guest repeats it. Scene cuts are not blended.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/frontend_state.h"  // the switch: smooth_60fps (settings, PSX_SMOOTH_60FPS, live changes)

struct Smooth60State {
  std::vector<uint32_t> previous;  // last distinct picture (0xAARRGGBB)
  uint64_t hash = 0;
  uint32_t width = 0, height = 0;
  bool valid = false;
  bool pending = false;  // the last frame repeated the stored picture
  bool logged = false;   // activation line printed (never cleared)
};

extern Smooth60State g_smooth_60_state;

// Fingerprint of about 4096 evenly spaced samples and the pixel count.
uint64_t smooth_60_hash(const uint32_t *px, uint64_t n);
// The sample step of an n-pixel picture: n >> 12, at least 1.
uint64_t smooth_60_step(uint64_t n);

// Smooths the picture in place, on g_smooth_60_state. With allow false, no
// pixels or the switch off it only forgets a stored picture.
void smooth_60_present(uint32_t *px, uint32_t width, uint32_t height, bool allow);
// The same on an explicit state and switch.
void smooth_60_present_with(Smooth60State &st, bool enabled, uint32_t *px, uint32_t width, uint32_t height,
                            bool allow);
// Empties the state (session reset); the activation line stays printed.
void smooth_60_reset(Smooth60State &st);
