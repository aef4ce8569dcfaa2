// launcher/window/launcher_widgets.cpp — see launcher_widgets.h.
#include "launcher/window/launcher_widgets.h"

// May be null, in which case the helpers fall back to a default theme.
const LauncherTheme *g_th = nullptr;

using qv::launcher::window::launcher_color_u32;

namespace {

constexpr float kGradientSplit = 0.42f;
constexpr float kGlowBand = 90.0f;
constexpr float kGlowAlpha = 0.10f;
constexpr float kScanlineStep = 3.0f;
constexpr float kLetterSpacing = 2.2f;

// The fallback is built once, on first use, and lives until the program ends, so a reference to it
// can be handed out.
const LauncherTheme &theme_or_default() {
  static const LauncherTheme fallback = launcher_theme_for(nullptr);
  return g_th ? *g_th : fallback;
}

}  // namespace

// alpha_scale multiplies the colour's own alpha: 0.5 at a scale of 0.1 draws at 0.05.
ImU32 qv::launcher::window::launcher_color_u32(const LauncherColor &c, float alpha_scale) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

void state_mark(bool done, const LauncherTheme *theme) {
  const LauncherTheme &t = theme ? *theme : theme_or_default();
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList *draw = ImGui::GetWindowDrawList();
  // Maps fractions of the mark's square to screen positions, so the strokes grow with the font. At
  // a line height of 20 the point 0.4, 0.76 lies 8 right and 15.2 down.
  auto point = [&](float fx, float fy) { return ImVec2(at.x + fx * h, at.y + fy * h); };
  if (done) {
    const ImU32 ok = launcher_color_u32(t.ok);
    draw->AddLine(point(0.16f, 0.5f), point(0.4f, 0.76f), ok, 2.0f);
    draw->AddLine(point(0.4f, 0.76f), point(0.84f, 0.24f), ok, 2.0f);
  } else {
    const ImU32 warn = launcher_color_u32(t.warn);
    draw->AddLine(point(0.22f, 0.26f), point(0.78f, 0.74f), warn, 2.0f);
    draw->AddLine(point(0.22f, 0.74f), point(0.78f, 0.26f), warn, 2.0f);
  }
  // Draw list calls do not move the cursor; this empty item reserves the square so that what
  // follows does not overlap it.
  ImGui::Dummy(ImVec2(h, h));
}

void eyebrow_tracked(const char *text) {
  const LauncherTheme &t = theme_or_default();
  const ImU32 accent = launcher_color_u32(t.accent);
  const float h = ImGui::GetTextLineHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList *draw = ImGui::GetWindowDrawList();
  // The bar is 3 pixels wide and the text starts 10 pixels from the left edge, which leaves a gap
  // of 7.
  draw->AddRectFilled(ImVec2(at.x, at.y + 0.12f * h), ImVec2(at.x + 3.0f, at.y + 0.9f * h), accent, 1.5f);
  float x = at.x + 10.0f;
  for (const char *c = text ? text : ""; *c; ++c) {
    // One character (or one UTF-8 sequence) at a time.
    const char *end = c + 1;
    while (*end && (static_cast<unsigned char>(*end) & 0xC0) == 0x80) ++end;
    // Each character is drawn by its own call because the added spacing has to go between them.
    // Continuation bytes stay with their lead byte, since half a sequence would not decode.
    draw->AddText(ImVec2(x, at.y), accent, c, end);
    x += ImGui::CalcTextSize(c, end).x + kLetterSpacing;
    // Stops on the last byte of the sequence, because the loop's own increment then moves to the
    // next character. Null text draws the bar alone.
    c = end - 1;
  }
  ImGui::Dummy(ImVec2(x - at.x, h));
  ImGui::Spacing();
}

float draw_crt_background(ImVec2 position, ImVec2 size) {
  const LauncherTheme &t = theme_or_default();
  ImDrawList *back = ImGui::GetBackgroundDrawList();
  const ImU32 top = launcher_color_u32(t.bg), bottom = launcher_color_u32(t.bg_raised);
  const float split = position.y + size.y * kGradientSplit;
  const float right = position.x + size.x, end = position.y + size.y;
  // ImGui takes the corner colours clockwise from the top left. For a height of 1000 the first
  // part ends at 420, and both parts share the same colour there, so no seam shows.
  back->AddRectFilledMultiColor(position, ImVec2(right, split), top, top, bottom, bottom);
  back->AddRectFilledMultiColor(ImVec2(position.x, split), ImVec2(right, end), bottom, bottom, top, top);
  // The clear end is the accent with zero alpha, so the glow fades in strength without shifting in
  // colour.
  const ImU32 glow = launcher_color_u32(t.accent, kGlowAlpha), clear = launcher_color_u32(t.accent, 0.0f);
  back->AddRectFilledMultiColor(position, ImVec2(right, position.y + kGlowBand), glow, glow, clear, clear);
  if (t.scanlines_on) {
    // The scanlines go on the foreground list and so cover the windows too, while the gradient and
    // glow stay behind them.
    ImDrawList *front = ImGui::GetForegroundDrawList();
    const ImU32 line = launcher_color_u32(t.scanline);
    for (float y = position.y; y < end; y += kScanlineStep) front->AddLine(ImVec2(position.x, y), ImVec2(right, y), line, 1.0f);
  }
  return end;
}
