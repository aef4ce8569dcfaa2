// frontend/settings/internal_resolution.h — internal resolution in picture
// lines and the integer renderer scale it stands for.
//
// Lines: 1 or less is native (scale 1), -1 matches the display, any other
// value is a target picture height. The named presets and their parser
// (k_psx_ir_presets, psx_ir_parse) live with the configuration.
#pragma once

#include <string>
#include <vector>

// The line count an integer scale stands for against the reference height
// (240 when not positive): a standard height whose scale is the factor, else
// factor x reference (at most 8640); 1 for factors below 2.
int psx_ir_from_supersampling(int factor, int ref_lines);

// The integer scale for lines against the reference height, the display
// height (for -1), a maximum factor, supersampling in thousandths and the
// match-display cap in lines (0 none). Always 1 or more.
int psx_resolve_internal_scale_ss_cap(int lines, int ref_lines, int display_lines, int max_factor, int ss_milli,
                                      int match_cap_lines);

// Sets g_settings.video_scale from the effective internal resolution (environment,
// then a plugin's request, then the setting) against display_lines; leaves it
// alone when none of the three is given. display_height is the primary
// display's pixel height that decides whether supersampling is switched off.
void apply_internal_resolution(int display_lines, int display_height);

// The internal resolution in force, in lines: the environment's
// (PSX_INTERNAL_RESOLUTION), else a plugin's request, else the setting; 0
// when none is given.
int effective_internal_resolution();

// The OpenGL renderer's scale sized against the display its window opened
// on, display_height pixels high: only when the scale applies (no netplay
// lock), an internal resolution is in force and it matches the display or
// supersampling is switched off from a display height. Hands the scale to
// the renderer, records it as the requested scale and prints
// "quorvalen: internal resolution <label>: <lines> px -> <n>x requested
// (supersample <s>x)". Returns the scale, 0 when the sizing does not apply.
int size_internal_resolution_for_window(int display_height);

// The lines the launcher shows as the current internal resolution.
int internal_resolution_for_launcher();

// The launcher's rows: the eight presets and, when the current value is above
// 1 and matches none of them, a ninth "<f>x (<lines> lines)" row.
struct IrChoice {
  int lines;
  std::string label;
};
std::vector<IrChoice> internal_resolution_choices(int current_lines, int ref_lines);
