// launcher/runtime_ui/runtime_ui_imgui.h — the runtime settings menu drawn
// with Dear ImGui over the running game: a dimmed backdrop, a centred window
// with the section list and the current page, a footer with hints, the
// status line and a "Resume" button, and the toast at the top. The model
// (runtime_ui.h) holds all state; the drawing keeps none.
//
// Called once per presented frame, inside an active Dear ImGui frame, on the
// thread that draws the overlay. The layout and value rules are pure
// functions so that they can be checked without a frame.
#pragma once

#include <cstddef>

#include "launcher/runtime_ui/runtime_ui.h"

extern "C" {

// Style flag of VelderRuntimeUiDesc::style: the large, touch-sized layout.
constexpr uint32_t kVelderUiStyleLarge = 0x1;

// Draws the menu when it is open and the toast when it has text; nothing
// without a model, without a current ImGui context or at a display size
// below 1 x 1.
void velder_runtime_ui_render_imgui(VelderRuntimeUi *ui);
}

// The window the menu takes on a display of w x h pixels.
struct RuntimeUiImguiLayout {
  float scale;            // metric scale: 1, or the large layout's row height / 44
  float margin;           // large layout: the gap to the display's edges
  float window_w, window_h;
  bool two_panes;         // the section list beside the page
  float list_w;           // the section list's width in two-pane mode
};
RuntimeUiImguiLayout runtime_ui_imgui_layout(float display_w, float display_h, bool large);

// Counts the status line down by dt seconds at 60 frames a second, carrying
// the fraction of a frame, so that it lasts as long at any frame rate.
void runtime_ui_imgui_age_status(int *frames_left, float *fraction, float dt);

// The value shown at the right of an item row ("OPEN", "On", a choice's
// label, "Unavailable", a number, "1.25x" for the gyro sensitivity).
void runtime_ui_imgui_value_text(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf,
                                 size_t size);
