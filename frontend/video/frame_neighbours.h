// frontend/video/frame_neighbours.h — what the window, the host frame and
// presentation use of other subsystems, and of frontend parts built
// elsewhere, under the names those modules offer.
//
// Names whose modules exist come from those modules' headers (included
// below). The others are declared here, and frame_standins.cpp defines them
// weakly with the neutral behaviour (no rewind, no save-state menu, no
// in-game menu, no netplay, no self-check, no OpenGL or Vulkan renderer, no
// pads beyond released buttons). Once a module defines one of them for real,
// move its declaration to the module's header and delete its stand-in: a
// weak stand-in that is linked in keeps the linker from taking the real
// definition out of its library (tests/frontend: frontend_standins_check).
#pragma once

#include <cstdint>

#include <SDL2/SDL.h>

#include "diag/diag_session.h"        // latency_ring_set_backend, latency_ring_set_present_mode
#include "dyncode/dyncode_session.h"  // g_dirty_ram_insns_run
#include "frontend/host_io.h"         // shutdown_runtime, psx_audio_bring_up
#include "input/input_session.h"      // multitap queries, pad analog and config set-up, g_direct_shortcut_allowed
#include "state/session_services.h"   // psx_netplay_is_resimulating, psx_selfcheck_resim_active

extern "C" {

// ---- Savestates, rewind and netplay ----------------------------------------
int psx_rewind_needs_present(void);
int psx_rewind_is_open(void);
void psx_rewind_toggle(void);
void psx_rewind_note_frame(void);
void psx_rewind_present_tick(uint32_t now_ms);
int psx_rewind_overlay_image(const uint32_t **pixels, int *w, int *h);
float psx_rewind_slide(void);
int psx_rewind_title_blocked(void);
int psx_savestate_menu_needs_present(void);
void psx_savestate_menu_set_state(int open, int slot);
void netplay_soft_exit(const char *reason);
void netplay_note_present(void);
void psx_netplay_finish_frame(void);
int psx_netplay_in_load_barrier(void);
void psx_selfcheck_flush_load(void);
int psx_selfcheck_replay_input(void);
int psx_selfcheck_mash_override(uint16_t *buttons);
void psx_selfcheck_finish_frame(int multitap_wanted);
int psx_selfcheck_input_locked(void);

// ---- Controllers, memory cards and input bindings --------------------------
void load_input_config(const char *program_path);
void refresh_player_devices(void);
SDL_GameController *psx_player1_gamepad(void);      // player 1's open gamepad or null
SDL_JoystickID psx_player1_gamepad_instance(void);  // its joystick instance id, -1 when none
void psx_player1_close(void);                       // close_player for player 1
void sample_pad_into_sio(void);
void env_pad_hold_apply(void);
void apply_input_override_to_sio(uint16_t buttons);
void sio_set_pad_state_slot(int slot, uint16_t buttons);
int sio_get_pad_analog(int slot);
void sio_get_pad_rumble(int slot, uint8_t *small_motor, uint8_t *large_motor);
void sio_get_pad_jogcon_motor(int slot, uint8_t *command, uint8_t *strength);
void mod_controller_source_begin_frame(void);
int hotkey_shortcut_down(int hotkey, int shortcut);
// [KeyMap] actions 0..10; key state as SDL's keyboard state array.
int host_keymap_down(int action, const uint8_t *keys, int mods);
int host_keymap_match_event(int action, int32_t keycode, int32_t scancode, int mods);
int psx_local_mouse_event(const SDL_Event *ev);
void psx_local_mouse_begin(SDL_Window *window, int live);
int local_mouse_live(void);
void psx_local_mouse_reset(void);
int psx_local_mouse_installed(void);
int psx_jogcon_haptic_open_player1(void);  // 1 when a haptic device opened
int psx_jogcon_haptic_has_constant(void);
int psx_jogcon_haptic_has_spring(void);
void psx_jogcon_haptic_play(uint32_t effect, int duration_ms, int invert);
void psx_jogcon_haptic_stop(void);
// The rumble a mod asked for (set by psx_mod_set_host_rumble).
struct PsxModRumble {
  uint8_t small_on;
  uint8_t large;
  uint8_t present;
  uint32_t stamp;
};
extern PsxModRumble g_mod_rumble;

// ---- Launcher screens and in-game menu -------------------------------------
int psx_host_input_sink_dispatch(const SDL_Event *ev);
int psx_host_menu_overlay_image(const uint32_t **pixels, int *w, int *h);
void host_pause_service(void);
int psx_runtime_menu_is_open(void);
int psx_runtime_menu_open(void);
void runtime_menu_host_loop(void);
int psx_host_pause_depth(void);
void velder_overlay_setup(const char *program_path);

// ---- Run-time loaded code ---------------------------------------------------
void overlay_autocapture_tick(void);
void code_provider_poll_main(void);  // the active provider's main-thread poll, when it has one

// ---- Mod runtime and disc tray ----------------------------------------------
int mod_runtime_disc_request(int *arg);
int psx_disc_tray_auto_poll(int request, int number);
int psx_disc_tray_cycle(int disc, int mode);

// ---- CD-ROM ------------------------------------------------------------------
void cdrom_savestate_boost_vblank(void);

// ---- Console core ------------------------------------------------------------
// Defined by the run loop; declared as in runtime/include/psx_scheduler_run.h,
// which would bring the whole translated-code surface into the frontend.
void psx_scheduler_top_level_resume_clear(void);

// ---- Diagnostics ---------------------------------------------------------------
void host_frame_stamp(uint32_t frame, uint32_t a, uint32_t b);
uint64_t host_span_begin(void);
void host_span_end(int kind, uint64_t start, int arg);
void latency_ring_frame_begin(void);
void latency_ring_restamp_input(void);
void latency_ring_mark(int stage);
void psx_video_telemetry_compose(int path, int scale, int src_x, int src_y, int out_w, int out_h, int r0, int r1);
void psx_video_telemetry_present(bool ok);
struct PsxVideoCadence {
  double present_fps;
  uint32_t hitches;
  uint32_t longest_gap_us;
};
void psx_video_telemetry_cadence(int window_ms, int reserved, PsxVideoCadence *out);

// ---- OpenGL and Vulkan renderers -----------------------------------------------
int gl_renderer_init_context(SDL_Window *window);
void gl_renderer_shutdown(void);
void gl_renderer_set_swap_interval(int interval);
void gl_renderer_set_dynamic_resolution(int on);
void gl_renderer_set_post_aa(int mode);
void gl_renderer_set_bloom(float strength);
void gl_renderer_set_post_shader(const char *preset);
void gl_renderer_set_bezel(const uint8_t *rgba, int w, int h);
void gl_renderer_set_interpolation(int mode, double host_hz, double interp_fps, double pace_fps, int blend);
void gl_renderer_set_interpolation_source(int source);
void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_render_thread_active(void);
int gl_renderer_vendor_is_nvidia(void);
int gl_renderer_interpolation_owns_cadence(void);
void gl_renderer_set_present_thread(int on, int slots);
int gl_renderer_render_thread_start(int frames_in_flight);
void gl_renderer_render_thread_frame_boundary(void);
void gl_renderer_set_frame_generation_method(int method);
void gl_renderer_set_frame_generation(int on);
void gl_renderer_frame_gen_configure(double host_hz, double guest_hz);
void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real);
void gl_renderer_set_display_aspect(int num, int den);
void gl_renderer_fit_wide_aspect(int display_w, int *num, int *den);
void gl_renderer_set_scanlines(bool on, float strength);
void gl_renderer_present_blank(void);
void gl_renderer_present(const uint32_t *px, int w, int h, int aa, int pillar, int reserved);
void gl_renderer_present_vram(int x, int y, int w, int h, int aa, int pillar);
int gl_renderer_present_wide_fbo(int x, int y, int h, int aa);
void gl_renderer_sync_cpu(void);
void gl_renderer_flush_cpu_uploads(void);
void gl_renderer_set_interpolation_suspended(int on);
void gl_renderer_set_fmv_filter(int filter);
void gl_renderer_note_present_depth24(int on);
struct GlDynresStatsLite {
  int level;
};
int gl_renderer_dynres_level(void);
int vk_renderer_init_context(SDL_Window *window);
void vk_renderer_set_present_mode(int interval);
void vk_renderer_set_display_aspect(int num, int den);
void vk_renderer_present_blank(void);
void vk_renderer_present_cpu(const uint32_t *px, int w, int h, int reserved, int force43);
void vk_renderer_present_vram(int x, int y, int w, int h, int aa, int pillar);
int vk_renderer_present_wide(int x, int y, int h, int aa);
// Render-thread statistics the frame report reads: main-thread wait (ns,
// the three wait counters summed), busy time (ns) and whether it runs.
void rt_get_wait_busy(uint64_t *wait_ns, uint64_t *busy_ns, int *running);

// ---- Frontend parts built elsewhere ----------------------------------------------
// The audio step of the host frame.
void host_audio_frame_update(uint64_t frame, int turbo, int mute);
// Load acceleration and the movie auto-skip: this frame's turbo state, the
// movie skip's action, and the pacing and thinning of step 28 (returns 1
// when the frame is not presented; *paced set when it waited).
int load_accel_frame_turbo(void);
int movie_skip_frame_step(void);
int load_accel_pace_and_thin(int turbo, int movie_skip, int *paced);
// Host pause loops.
void savestate_menu_host_pause_loop(void);
void rewind_host_pause_loop(void);
void host_pause_loop(void);
void savestate_menu_toggle_from_key(int32_t keycode, int open);
int savestate_menu_is_open(void);
// Widescreen projection, dynamic resolution, diagnostics.
void refresh_widescreen_projection(void);
void dynres_tick(void);
void dynres_setup(void);
int dynres_current_level(void);
double dynres_current_load(void);
void post_load_probe_on_vblank(int turbo, int reached);
void runtime_perf_diag_tick(void);
void openxr_ready_report_tick(uint64_t frame);
int psx_resolve_internal_scale_ss_cap(int lines, int ref_lines, int display_lines, int cap, int ss_milli,
                                      int max_lines);
}
