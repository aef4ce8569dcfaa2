// frontend/video/display/window_rules.h — the game window's size and aspect
// rules, as pure functions of what the display reports.
#pragma once

#include <cstdint>

namespace qv::frontend::display {

struct WindowSize {
  int w = 0, h = 0;
};

// The window size for a display aspect num:den. With the usable area of the
// primary display known (both sides positive) and no configured width, the
// picture scale n is usable height / 360 above 719 lines, else 2, and the
// width n x 240 x num / den; a configured width (configured_w > 0) is taken
// instead. Either way the width lies in 640..usable width, and a window
// taller than the usable height is narrowed to fit. Without known bounds:
// the configured width (at least 640) or 480 x num / den (at least 640).
// Integer division at each step.
WindowSize psx_window_size(bool bounds_known, int usable_w, int usable_h, int num, int den, int configured_w);

// The adaptive display aspect of a w x h window: 4:3 when the window is not
// wider than 4:3 (one pixel of slack), the maximum max_num:max_den when set
// and reached, else w:h reduced. Returns false when a side is not positive.
bool psx_adaptive_aspect(int w, int h, int max_num, int max_den, int *num, int *den);

// Physical pixel height of a display mode: round(height x density), with a
// density of 1 when none is reported (not positive); 0 for no height.
int psx_display_pixel_height_of(int mode_h, float density);

}  // namespace qv::frontend::display
