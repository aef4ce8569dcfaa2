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

#include <imgui.h>

#include "launcher/runtime_ui/runtime_ui.h"

extern "C" {

// Style flag of VelderRuntimeUiDesc::style: the large, touch-sized layout.
constexpr uint32_t kVelderUiStyleLarge = 0x1;

// Draws the menu when it is open and the toast when it has text; nothing
// without a model, without a current ImGui context or at a display size
// below 1 x 1.
void velder_runtime_ui_render_imgui(VelderRuntimeUi *ui);
}

namespace qv::launcher::runtime_ui {

// The window the menu takes on a display of w x h pixels.
struct RuntimeUiImguiLayout {
  float scale;            // metric scale: 1, or the large layout's row height / 44
  float margin;           // large layout: the gap to the display's edges
  float window_w, window_h;
  bool two_panes;         // the section list beside the page
  float list_w;           // the section list's width in two-pane mode
};
RuntimeUiImguiLayout runtime_ui_imgui_layout(float display_w, float display_h, bool large);

// Where the footer's parts go, relative to its top-left corner, in a footer
// width wide: the hint, the status line (none: null or empty) and the
// Resume button of the given size, item spacing apart. Everything on one
// row when it fits (the status after the hint, Resume at the right edge);
// else the status on the rows above, wrapped to the width, with the hint
// and Resume below; and in a window too narrow for the hint beside Resume,
// the hint wrapped across the width with Resume on the row below. No two
// parts overlap at any width. Inside a Dear ImGui frame (text is measured
// with the current font).
struct RuntimeUiImguiFooter {
  ImVec2 hint, status, button;  // top-left corners
  float hint_wrap, status_wrap;  // the widths the texts wrap at
  float height;                  // the whole footer
  int rows;                      // 1 when everything shares one row
};
RuntimeUiImguiFooter runtime_ui_imgui_footer(float width, const char *hint, const char *status, ImVec2 button,
                                             float spacing);

// Counts the status line down by dt seconds at 60 frames a second, carrying
// the fraction of a frame, so that it lasts as long at any frame rate.
void runtime_ui_imgui_age_status(int *frames_left, float *fraction, float dt);

// The value shown at the right of an item row ("OPEN", "On", a choice's
// label, "Unavailable", a number, "1.25x" for the gyro sensitivity).
void runtime_ui_imgui_value_text(const VelderRuntimeUi *ui, const VelderRuntimeUiItem *item, char *buf,
                                 size_t size);

}  // namespace qv::launcher::runtime_ui
