// frontend/settings/launcher_fields.cpp — the launcher settings record's fields
// that show a setting.
#include "frontend/settings/launcher_fields.h"

namespace {

// Each accessor is a lambda without captures, so it converts to the plain function pointer in
// LauncherField, and a field that is not an int32_t fails to compile. It takes the record as an
// argument, so one table serves every record, and array elements such as pad_mode[0] work too.
#define QV_FIELD(expr) [](VelderLauncherCSettings &r) { return &r.expr; }
// The string is the setting's name, which can differ from the field's: texture_filter is found as
// "texture_filtering", audio_rate as "frequency". Order matters where a name occurs twice.
const LauncherField kFields[] = {
    {QV_FIELD(renderer), "renderer"},
    {QV_FIELD(internal_resolution), "internal_resolution"},
    {QV_FIELD(supersampling), "supersampling"},
    {QV_FIELD(dynamic_resolution), "dynamic_resolution"},
    {QV_FIELD(dynamic_resolution_min), "dynamic_resolution_min"},
    {QV_FIELD(render_thread), "render_thread"},
    {QV_FIELD(present_thread), "present_thread"},
    {QV_FIELD(frame_generation), "frame_generation"},
    {QV_FIELD(geometry_correction), "geometry_correction"},
    {QV_FIELD(perspective_texturing), "perspective_texturing"},
    {QV_FIELD(antialiasing), "antialiasing"},
    {QV_FIELD(texture_filter), "texture_filtering"},
    {QV_FIELD(fmv_filter), "fmv_filter"},
    {QV_FIELD(screen_kind), "crt_filter"},
    {QV_FIELD(scanlines), "scanlines"},
    {QV_FIELD(scanline_strength), "scanline_strength"},
    {QV_FIELD(skip_fmv), "auto_skip_fmv"},
    {QV_FIELD(turbo_loads), "turbo_loads"},
    {QV_FIELD(display_aspect), "aspect_ratio"},
    {QV_FIELD(frame_interpolation), "frame_interpolation"},
    {QV_FIELD(interpolation_fps), "frame_interpolation_fps"},
    {QV_FIELD(fullscreen), "fullscreen"},
    {QV_FIELD(vsync), "vsync"},
    {QV_FIELD(window_width), "window_width"},
    {QV_FIELD(audio_rate), "frequency"},
    {QV_FIELD(spu_hq), "spu_hq"},
    {QV_FIELD(rewind_enabled), "rewind"},
    {QV_FIELD(rewind_depth), "rewind_depth"},
    {QV_FIELD(rewind_interval), "rewind_interval"},
    {QV_FIELD(assist_pad_binds[0]), "rewind_pad"},
    {QV_FIELD(assist_pad_binds[1]), "save_state_menu_pad"},
    {QV_FIELD(assist_pad_binds[2]), "fast_forward_pad"},
    {QV_FIELD(assist_pad_binds[3]), "fast_forward_toggle_pad"},
    {QV_FIELD(pad_mode[0]), "p1_mode"},
    {QV_FIELD(deadzone_pct[0]), "deadzone"},
    {QV_FIELD(deadzone_pct[1]), "deadzone", true},  // players 1 and 2 share the launcher's dead zone
    {QV_FIELD(multitap), "multitap"},
    {QV_FIELD(multitap_analog), "multitap_analog"},
    {QV_FIELD(skip_launcher), "skip_launcher"},
};
#undef QV_FIELD

}  // namespace

std::span<const LauncherField> launcher_fields() { return kFields; }

// Scans from the top and stops at the first match, so "deadzone" gives deadzone_pct[0] and never
// deadzone_pct[1]. The pointer leads into rec and lives no longer than it.
int32_t *launcher_field(VelderLauncherCSettings &rec, std::string_view setting) {
  for (const LauncherField &f : kFields)
    if (setting == f.setting) return f.field(rec);
  // quality_launcher_rows and quality_set_launcher_rows dereference the result directly, so a
  // setting with a quality row needs an entry in kFields.
  return nullptr;
}

// The cast also picks the other overload; without it this function would call itself without end.
const int32_t *launcher_field(const VelderLauncherCSettings &rec, std::string_view setting) {
  // The list's accessors take a mutable record; nothing is written through it.
  return launcher_field(const_cast<VelderLauncherCSettings &>(rec), setting);
}
