// launcher/window/launcher_widgets.h — small drawing helpers of the
// launcher's pages, drawn with Dear ImGui in the current theme: the done and
// not-done mark, a spaced-out section heading and the CRT-style window
// background. UI thread, inside an ImGui frame.
#pragma once

#include <imgui.h>

#include "launcher/launcher_records.h"

// The theme in use; set by the drawing shell for the length of a run.
extern const LauncherTheme *g_th;

// A tick in the theme's ok colour or a cross in its warn colour, one text
// line high at the cursor; the cursor advances by that square.
void state_mark(bool done, const LauncherTheme *theme);
// An accent bar and the text with its letters spaced 2.2 pixels apart.
void eyebrow_tracked(const char *text);
// Paints the area's background: a gradient between the theme's two
// background colours (the top 42 % downwards, the rest back), a 90-pixel
// glow band of the accent at the top, and scanlines every 3 pixels when the
// theme has them. Returns the area's bottom edge.
float draw_crt_background(ImVec2 position, ImVec2 size);

namespace qv::launcher::window {

// The colour as ImGui packs it.
ImU32 launcher_color_u32(const LauncherColor &c, float alpha_scale = 1.0f);

}  // namespace qv::launcher::window
