/*
 * Turns an internal resolution in picture lines into the integer scale the renderer works with,
 * and back again for display. The effective value comes from the environment, a plugin or the
 * settings, in that order, and passes through one resolver that applies supersampling, the
 * renderer's maximum and the match-display cap. apply_internal_resolution stores the result in the
 * settings, while size_internal_resolution_for_window hands it straight to the renderer once the
 * display height is known.
 */
#include "frontend/settings/internal_resolution.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "config/runtime_config.h"
#include "diag/log.h"
#include "frontend/frontend_state.h"
#include "frontend/session_globals.h"
#include "gpu/gpu_backend.h"
#include "mods/runtime/guest_memory.h"

namespace {
constexpr int kDefaultRefLines = 240;
// Standard picture heights an integer scale is named after.
constexpr int kStandardLines[] = {720, 1080, 1440, 2160, 2880, 4320};
// The supersampled target of an explicit line count stops at this product
// (8640 lines at 4x), so the 64-bit ceiling below never matters in practice.
constexpr int64_t kSupersampledLineLimit = 34'560'000;
// The limit above divided by 1000, since that product is in thousandths of a line.
constexpr int kSupersampledLineCap = 34'560;
constexpr int kMaxOpenGlFactor = 32;
constexpr int kNoSupersampling = 1000;  // thousandths

int ref_or_default(int ref) { return ref > 0 ? ref : kDefaultRefLines; }
int ceil_div(int64_t a, int64_t b) { return static_cast<int>((a + b - 1) / b); }
}  // namespace

int psx_ir_from_supersampling(int factor, int ref_lines) {
  if (factor < 2) return 1;
  const int r = ref_or_default(ref_lines);
  // With 240 reference lines, factor 5 returns 1080 rather than 1200, because 1080 rounds up to 5.
  // Factor 4 matches no standard height and gives 960.
  for (int p : kStandardLines)
    if (ceil_div(p, r) == factor) return p;
  return static_cast<int>(std::min<int64_t>(int64_t(factor) * r, kPsxIrMaxLines));
}

int psx_resolve_internal_scale_ss_cap(int lines, int ref_lines, int display_lines, int max_factor, int ss_milli,
                                      int match_cap_lines) {
  const int r = ref_or_default(ref_lines);
  if (lines != -1 && lines <= 1) return 1;
  int64_t target = lines == -1 ? display_lines : lines;
  // Supersampling raises the target before the division: 1080 lines at 1500 become 1620, and over
  // 240 that gives 7 instead of 5. Values above 4000 count as 4000.
  if (ss_milli > 1000) {
    const int64_t s = std::min(ss_milli, 4000);
    if (lines != -1 && int64_t(lines) * s > kSupersampledLineLimit)
      target = kSupersampledLineCap;
    else
      target = (target * s + 999) / 1000;
  }
  int factor = target <= r ? 1 : std::min(ceil_div(target, r), std::max(max_factor, 1));
  // The cap applies only when matching the display, and after supersampling, so it limits that
  // too: a cap of 1080 lines over 240 holds the factor at 5.
  if (lines == -1 && match_cap_lines > 0) {
    const int cap = (match_cap_lines == 1 || match_cap_lines <= r)
                        ? 1
                        : std::max(1, std::min(ceil_div(match_cap_lines, r), max_factor));
    factor = std::min(factor, cap);
  }
  return std::max(factor, 1);
}

int effective_internal_resolution() {
  if (g_session.video_internal_res_env) return g_session.video_internal_res_env;
  if (const int mod = psx_mod_internal_resolution_request()) return mod;
  return g_settings.video_internal_res;
}

namespace {
// Supersampling in thousandths: none once the display is at least as high
// as the switch-off height.
int supersampling_for(int display_height) {
  // A switch-off height of 0 or less disables this check.
  return (g_settings.video_ss_disable_at_lines > 0 && display_height >= g_settings.video_ss_disable_at_lines)
             ? kNoSupersampling
             : g_settings.video_ss_milli;
}
}  // namespace

int size_internal_resolution_for_window(int display_height) {
  const int r = effective_internal_resolution();
  // An explicit line count without a switch-off height does not depend on the display, so there is
  // nothing to size again.
  if (!g_frontend.video_scale_applies || r == 0 || (r != -1 && g_settings.video_ss_disable_at_lines <= 0)) return 0;
  int lines = display_height;
  if (g_settings.video_match_max_lines > 0) lines = std::min(lines, g_settings.video_match_max_lines);
  // Uses the real display height, not the capped line count, to decide on supersampling.
  const int ss = supersampling_for(display_height);
  const int scale = psx_resolve_internal_scale_ss_cap(r, g_settings.video_ref_lines, lines, kMaxOpenGlFactor, ss,
                                                      g_settings.video_match_max_lines);
  gr_set_scale(scale);
  frontend_set(&FrontendState::video_requested_scale, scale);
  const char *label = "custom";
  for (const PsxIrPreset &p : k_psx_ir_presets)
    if (p.lines == r) label = p.label;
  psx_log_out("quorvalen: internal resolution %s: %d px -> %dx requested (supersample %.3gx)\n", label, lines, scale,
              ss / 1000.0);
  return scale;
}

void apply_internal_resolution(int display_lines, int display_height) {
  const int lines = effective_internal_resolution();
  if (!lines) return;
  const int ss = supersampling_for(display_height);
  // Renderer 1 may go up to 32, any other only to 4: 4320 lines over 240 give 18 on the first and
  // 4 elsewhere.
  const int max_factor = g_settings.video_renderer == 1 ? 32 : 4;
  settings_set(&SettingsInForce::video_scale,
               psx_resolve_internal_scale_ss_cap(lines, g_settings.video_ref_lines, display_lines, max_factor, ss,
                                                 g_settings.video_match_max_lines));
}

int internal_resolution_for_launcher() {
  return psx_ir_from_supersampling(g_settings.video_scale, g_settings.video_ref_lines);
}

std::vector<IrChoice> internal_resolution_choices(int current_lines, int ref_lines) {
  std::vector<IrChoice> rows;
  bool matched = false;
  for (const PsxIrPreset &p : k_psx_ir_presets) {
    rows.push_back({p.lines, p.label});
    matched |= p.lines == current_lines;
  }
  // A custom value gets its own row so the launcher can show it: 1000 lines over 240 read "5x
  // (1000 lines)". Supersampling is not counted in this factor.
  if (current_lines > 1 && !matched) {
    const int r = ref_or_default(ref_lines);
    const int factor = current_lines <= r ? 1 : ceil_div(current_lines, r);
    char label[48];
    std::snprintf(label, sizeof label, "%dx (%d lines)", factor, current_lines);
    rows.push_back({current_lines, label});
  }
  return rows;
}
