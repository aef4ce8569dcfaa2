// launcher/model/model_controls.h — every setting control of the pages:
// the field it changes, the game-record flag that offers it (a control the
// host does not offer does nothing), its values in cycle order and its
// label. Label functions that format numbers write into one static buffer
// per function, valid until that function's next call. UI thread.
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {

// ---- Cyclers and toggles ---------------------------------------------------------------------
int launcher_model_cycle_scale(LauncherModel *m);  // 1..6, then 1
// Stores a chosen scale directly, where the cycler above steps to the next one. Pass a value from
// the 1 to 6 range that the cycler documents.
void launcher_model_set_scale(LauncherModel *m, int scale);
void launcher_model_toggle_filter(LauncherModel *m);
// With three values, three calls from any of them return to the starting one: nearest, linear,
// sharp fractional, nearest.
void launcher_model_cycle_scaling_filter(LauncherModel *m);  // nearest, linear, sharp fractional
void launcher_model_toggle_affine_filter(LauncherModel *m);
void launcher_model_toggle_frame_blend(LauncherModel *m);
void launcher_model_set_run_ahead(LauncherModel *m, int frames);
void launcher_model_toggle_widescreen(LauncherModel *m);
void launcher_model_toggle_adaptive_view(LauncherModel *m);
void launcher_model_cycle_view_mode(LauncherModel *m);
void launcher_model_cycle_aspect(LauncherModel *m);
void launcher_model_cycle_display_layout(LauncherModel *m);
// The step is signed, so one function serves both the increase and the decrease button. It also
// returns an int, which launcher_model_volume_delta does not.
int launcher_model_ws_cells_delta(LauncherModel *m, int delta);
void launcher_model_cycle_freq(LauncherModel *m);
void launcher_model_volume_delta(LauncherModel *m, int delta);
void launcher_model_cycle_window_size(LauncherModel *m);
void launcher_model_cycle_supersampling(LauncherModel *m);
void launcher_model_cycle_aa(LauncherModel *m);
void launcher_model_toggle_texture_filter(LauncherModel *m);
void launcher_model_cycle_fmv_filter(LauncherModel *m);
// Setting and clearing are separate calls, so a page can drop the shader without having to pass a
// null or empty path here.
void launcher_model_set_shader_path(LauncherModel *m, const char *path);
void launcher_model_clear_shader_path(LauncherModel *m);
int launcher_model_toggle_geometry_correction(LauncherModel *m);
void launcher_model_toggle_perspective_texturing(LauncherModel *m);
// The result lets a caller that steps through the kinds tell a completed round from an ordinary
// step, for example to move on to another setting after the last kind.
int launcher_model_cycle_screen_kind(LauncherModel *m);  // 1 when it wrapped
void launcher_model_toggle_scanlines(LauncherModel *m);
// Takes a whole percent, so half strength is 50 and not 0.5. launcher_model_scanline_strength_pct
// reads in the same unit, which lets a slider read, adjust and write back without converting.
void launcher_model_set_scanline_strength_pct(LauncherModel *m, int pct);
int launcher_model_toggle_frame_interp(LauncherModel *m);
void launcher_model_cycle_interp_fps(LauncherModel *m);
void launcher_model_toggle_spu_hq(LauncherModel *m);
void launcher_model_toggle_rewind_enabled(LauncherModel *m);
void launcher_model_cycle_rewind_depth(LauncherModel *m);
void launcher_model_cycle_rewind_interval(LauncherModel *m);
// Vsync can be stepped, flipped or stored outright through the next three calls. The setter takes
// an int rather than a bool, so treat the setting as a mode and do not assume that 0 and 1 are its
// full range.
void launcher_model_cycle_vsync(LauncherModel *m);
void launcher_model_toggle_vsync(LauncherModel *m);
void launcher_model_set_vsync(LauncherModel *m, int vsync);
int launcher_model_toggle_skip_fmv(LauncherModel *m);
int launcher_model_toggle_turbo_loads(LauncherModel *m);
int launcher_model_cycle_fullscreen(LauncherModel *m);
// Takes a mode number, as the vsync setter does. Use it when the wanted mode is already known,
// since the cycler and the toggle depend on the mode that is current when they are called.
void launcher_model_set_fullscreen(LauncherModel *m, int mode);
int launcher_model_toggle_fullscreen(LauncherModel *m);
void launcher_model_cycle_language(LauncherModel *m);
int launcher_model_cycle_deadzone_pct(LauncherModel *m);
// Starts an exchange in three parts: the request comes first, and the user's answer then arrives
// through launcher_model_skip_confirm or launcher_model_skip_cancel.
void launcher_model_request_skip_toggle(LauncherModel *m);
void launcher_model_skip_confirm(LauncherModel *m);
void launcher_model_skip_cancel(LauncherModel *m);

// ---- Labels ------------------------------------------------------------------------------------
const char *launcher_model_scale_label(const LauncherModel *m);
// Labels take the model as const, so a page can ask for them on each redraw without changing a
// setting. Copy a formatted label before asking the same function again, since two such results
// from one function share their storage.
const char *launcher_model_scaling_filter_label(const LauncherModel *m);
const char *launcher_model_view_mode_label(const LauncherModel *m);
const char *launcher_model_aspect_label(const LauncherModel *m);
const char *launcher_model_display_layout_label(const LauncherModel *m);
const char *launcher_model_ws_cells_label(const LauncherModel *m);
const char *launcher_model_freq_label(const LauncherModel *m);
const char *launcher_model_window_size_label(const LauncherModel *m);
const char *launcher_model_supersampling_label(const LauncherModel *m);
const char *launcher_model_aa_label(const LauncherModel *m);
const char *launcher_model_texture_filter_label(const LauncherModel *m);
const char *launcher_model_fmv_filter_label(const LauncherModel *m);
const char *launcher_model_screen_kind_label(const LauncherModel *m);
const char *launcher_model_interp_fps_label(const LauncherModel *m);
const char *launcher_model_rewind_depth_label(const LauncherModel *m);
const char *launcher_model_rewind_interval_label(const LauncherModel *m);
const char *launcher_model_vsync_label(const LauncherModel *m);
const char *launcher_model_fullscreen_label(const LauncherModel *m);
const char *launcher_model_language_label(const LauncherModel *m);
const char *launcher_model_deadzone_pct_label(const LauncherModel *m);
// Returns a number, not text, so the caller does its own formatting and no buffer lifetime
// applies.
int launcher_model_scanline_strength_pct(const LauncherModel *m);
int launcher_model_geometry_correction_inert(const LauncherModel *m);
// Asks about the kind passed in, not about the current setting, so a page can test a choice before
// showing or selecting it.
int launcher_model_aspect_offered(const LauncherModel *m, int kind);

// ---- Renderer ---------------------------------------------------------------------------------
int launcher_model_renderer_count(const LauncherModel *m);
int launcher_model_renderer_offered(const LauncherModel *m);
// A renderer can be named by this string or by an index into the list. An index means something
// only against the list it was taken from, so the id is the better handle to keep.
const char *launcher_model_renderer_id(const LauncherModel *m);
void launcher_model_set_renderer_id(LauncherModel *m, const char *id);
const char *launcher_model_renderer_note(const LauncherModel *m);
const char *launcher_model_renderer_label_at(const LauncherModel *m, int index);
void launcher_model_set_renderer(LauncherModel *m, int index);
const char *launcher_model_renderer_label(const LauncherModel *m);
void launcher_model_toggle_renderer(LauncherModel *m);
// Takes no value besides the model, so the choice has to be in the model before this is called.
// launcher_model_apply_internal_resolution_settings has the same form.
void launcher_model_apply_renderer_settings(LauncherModel *m);
int launcher_model_render_pipeline_offered(const LauncherModel *m);
int launcher_model_render_pipeline_children_enabled(const LauncherModel *m);

// ---- Internal resolution --------------------------------------------------------------------
int launcher_model_internal_resolution_offered(const LauncherModel *m);
int launcher_model_internal_resolution_count(const LauncherModel *m);
// The index here is the one that launcher_model_internal_resolution_index returns and
// launcher_model_set_internal_resolution accepts. It is a position in the list, not a pixel height
// or a multiplier.
const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int index);
int launcher_model_internal_resolution_index(const LauncherModel *m);
const char *launcher_model_internal_resolution_label(const LauncherModel *m);
void launcher_model_set_internal_resolution(LauncherModel *m, int index);
const char *launcher_model_internal_resolution_note(const LauncherModel *m);
void launcher_model_apply_internal_resolution_settings(LauncherModel *m);

// ---- Quality presets and texture filter ---------------------------------------------------------
int launcher_model_quality_offered(const LauncherModel *m);
// Takes no model, unlike the other labels, so the caller has to supply the preset index itself.
const char *launcher_model_quality_label(int index);
void launcher_model_quality_select(LauncherModel *m, int preset);
void launcher_model_quality_redetect(LauncherModel *m);
void launcher_model_quality_track(LauncherModel *m);
// The model is const here, so the normalized value comes back only as the result. A caller that
// wants it kept must store it.
int launcher_model_normalize_texture_filter(const LauncherModel *m, int value);

}  // extern "C"
