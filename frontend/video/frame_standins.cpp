// frontend/video/frame_standins.cpp — neutral stand-ins for the neighbour
// services of the window, the host frame and presentation that no module
// defines yet (see frame_neighbours.h). The definitions are weak, but a weak
// definition that the linker takes in also keeps it from taking a real one
// out of its library: once a module defines a name, its stand-in here must
// go (tests/frontend: frontend_standins_check).
//
// The pads are held released until the serial port exists; PSX_HOLD_PADS
// ("%x,%x", two active-low button words) overrides them after every sample.
#include <cstdio>
#include <cstdlib>

#include "frontend/video/frame_neighbours.h"

// Gives each service named below a definition that does nothing, answers a fixed neutral value or
// clears its outputs, so the frontend links and runs without the modules behind them. Only the pad
// functions keep state. A sample, an input override and the PSX_HOLD_PADS words all reach s_pads
// through sio_set_pad_state_slot, and the last writer of a slot wins. Thus env_pad_hold_apply has
// to run after sample_pad_into_sio, or the released word replaces the held one. The functions with
// output pointers accept null for each of them.
#define QV_STANDIN __attribute__((weak))

namespace {
// Button words are active low, so 0xFFFF means nothing is pressed; a zero-filled struct would
// stand for every button held down.
struct PadStandin {
  uint16_t buttons[2] = {0xFFFF, 0xFFFF};
  // After the first read this is 0 (nothing to hold), 1 (first port only) or 2 (both ports), and
  // it does not go back to -1.
  int hold_count = -1;  // -1: PSX_HOLD_PADS not read yet
  unsigned hold[2] = {0xFFFF, 0xFFFF};
};
PadStandin s_pads;
}  // namespace

extern "C" {

QV_STANDIN int psx_rewind_needs_present(void) { return 0; }
QV_STANDIN int psx_rewind_is_open(void) { return 0; }
QV_STANDIN void psx_rewind_toggle(void) {}
QV_STANDIN void psx_rewind_note_frame(void) {}
QV_STANDIN void psx_rewind_present_tick(uint32_t) {}
// The outputs are cleared even though the result is 0, so a caller that looks at them finds a null
// image of size 0x0 and not leftover values.
QV_STANDIN int psx_rewind_overlay_image(const uint32_t **pixels, int *w, int *h) {
  if (pixels) *pixels = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
QV_STANDIN float psx_rewind_slide(void) { return 0.0f; }
QV_STANDIN int psx_rewind_title_blocked(void) { return 0; }
QV_STANDIN int psx_savestate_menu_needs_present(void) { return 0; }
QV_STANDIN void psx_savestate_menu_set_state(int, int) {}
QV_STANDIN void netplay_soft_exit(const char *) {}
QV_STANDIN void netplay_note_present(void) {}
QV_STANDIN void psx_netplay_finish_frame(void) {}
QV_STANDIN int psx_netplay_in_load_barrier(void) { return 0; }
QV_STANDIN void psx_selfcheck_flush_load(void) {}
QV_STANDIN int psx_selfcheck_replay_input(void) { return 0; }
// The button word is left unwritten, so a caller may use it only when the result is non-zero.
QV_STANDIN int psx_selfcheck_mash_override(uint16_t *) { return 0; }
QV_STANDIN void psx_selfcheck_finish_frame(int) {}
QV_STANDIN int psx_selfcheck_input_locked(void) { return 0; }

QV_STANDIN void load_input_config(const char *) {}
QV_STANDIN void refresh_player_devices(void) {}
QV_STANDIN SDL_GameController *psx_player1_gamepad(void) { return nullptr; }
// SDL numbers joystick instances from 0, so 0 here could match a real device's events; -1 matches
// none.
QV_STANDIN SDL_JoystickID psx_player1_gamepad_instance(void) { return -1; }
QV_STANDIN void psx_player1_close(void) {}
QV_STANDIN void sio_set_pad_state_slot(int slot, uint16_t buttons) {
  // Only two words are stored. Any other slot, such as one behind a multitap, is ignored and does
  // not write past the array.
  if (slot == 0 || slot == 1) s_pads.buttons[slot] = buttons;
}
// No host device is sampled yet: the pad stays released.
QV_STANDIN void sample_pad_into_sio(void) { sio_set_pad_state_slot(0, 0xFFFF); }
// Reads the variable on the first call only; later changes to the environment have no effect. The
// words are then written again on every call, because each sample overwrites slot 0.
QV_STANDIN void env_pad_hold_apply(void) {
  if (s_pads.hold_count < 0) {
    s_pads.hold_count = 0;
    if (const char *v = std::getenv("PSX_HOLD_PADS"); v && v[0]) {
      const int n = std::sscanf(v, "%x,%x", &s_pads.hold[0], &s_pads.hold[1]);
      // sscanf returns the number of words read, 0 when the text is not hexadecimal, or a negative
      // EOF. Storing EOF as it is would look like "not read yet" and repeat the parse every frame.
      // Example: "FFF7" gives 1, so port 1 holds FFF7 and port 2 is left alone; "FFF7,BFFF" gives
      // 2 and holds both.
      s_pads.hold_count = n > 0 ? n : 0;
      if (s_pads.hold_count >= 1) {
        std::printf("quorvalen: PSX_HOLD_PADS %d port(s)\n", s_pads.hold_count);
        // When stdout is a pipe or a file it is usually block-buffered; the flush makes the notice
        // appear now.
        std::fflush(stdout);
      }
    }
  }
  // The cast keeps the low 16 bits, so 1FFF7 is held as FFF7.
  if (s_pads.hold_count >= 1) sio_set_pad_state_slot(0, uint16_t(s_pads.hold[0]));
  if (s_pads.hold_count >= 2) sio_set_pad_state_slot(1, uint16_t(s_pads.hold[1]));
}
// Overrides slot 0 only, and lasts until the next write to that slot, be it a sample or a held
// word.
QV_STANDIN void apply_input_override_to_sio(uint16_t buttons) { sio_set_pad_state_slot(0, buttons); }
QV_STANDIN int sio_get_pad_analog(int) { return 0; }
QV_STANDIN void sio_get_pad_rumble(int, uint8_t *small_motor, uint8_t *large_motor) {
  if (small_motor) *small_motor = 0;
  if (large_motor) *large_motor = 0;
}
QV_STANDIN void sio_get_pad_jogcon_motor(int, uint8_t *command, uint8_t *strength) {
  if (command) *command = 0;
  if (strength) *strength = 0;
}
QV_STANDIN void mod_controller_source_begin_frame(void) {}
QV_STANDIN int hotkey_shortcut_down(int, int) { return 0; }
// Without the [KeyMap] store only the Turbo default (Tab) is known.
QV_STANDIN int host_keymap_down(int action, const uint8_t *keys, int mods) {
  const int ctrl_alt_shift = KMOD_CTRL | KMOD_ALT | KMOD_SHIFT;
  // Action 1 is Turbo. The mask covers left and right Ctrl, Alt and Shift, so Alt+Tab does not
  // start turbo, while Caps Lock and Num Lock are outside it and do not block the key. A null key
  // array counts as not pressed.
  return action == 1 && keys && keys[SDL_SCANCODE_TAB] && (mods & ctrl_alt_shift) == 0;
}
// No event matches any action, not even Tab for Turbo; that key is seen only when host_keymap_down
// polls the keyboard state.
QV_STANDIN int host_keymap_match_event(int, int32_t, int32_t, int) { return 0; }
QV_STANDIN int psx_local_mouse_event(const SDL_Event *) { return 0; }
QV_STANDIN void psx_local_mouse_begin(SDL_Window *, int) {}
QV_STANDIN int local_mouse_live(void) { return 0; }
QV_STANDIN void psx_local_mouse_reset(void) {}
QV_STANDIN int psx_local_mouse_installed(void) { return 0; }
QV_STANDIN int psx_jogcon_haptic_open_player1(void) { return 0; }
QV_STANDIN int psx_jogcon_haptic_has_constant(void) { return 0; }
QV_STANDIN int psx_jogcon_haptic_has_spring(void) { return 0; }
QV_STANDIN void psx_jogcon_haptic_play(uint32_t, int, int) {}
QV_STANDIN void psx_jogcon_haptic_stop(void) {}
// This is data and not a function: readers get a request with every field zero, so both motors are
// off.
QV_STANDIN PsxModRumble g_mod_rumble = {0, 0, 0, 0};

QV_STANDIN int psx_host_input_sink_dispatch(const SDL_Event *) { return 0; }
QV_STANDIN int psx_host_menu_overlay_image(const uint32_t **pixels, int *w, int *h) {
  if (pixels) *pixels = nullptr;
  if (w) *w = 0;
  if (h) *h = 0;
  return 0;
}
QV_STANDIN void host_pause_service(void) {}
QV_STANDIN int psx_runtime_menu_is_open(void) { return 0; }
QV_STANDIN int psx_runtime_menu_open(void) { return 0; }
QV_STANDIN void runtime_menu_host_loop(void) {}
QV_STANDIN int psx_host_pause_depth(void) { return 0; }
QV_STANDIN void velder_overlay_setup(const char *) {}

QV_STANDIN void overlay_autocapture_tick(void) {}
QV_STANDIN void code_provider_poll_main(void) {}

QV_STANDIN int mod_runtime_disc_request(int *arg) {
  if (arg) *arg = 0;
  return 0;
}
QV_STANDIN int psx_disc_tray_auto_poll(int, int) { return 0; }
// Answers 1, unlike the disc functions above it, so a caller that tests the result takes its
// non-zero path.
QV_STANDIN int psx_disc_tray_cycle(int, int) { return 1; }
QV_STANDIN void cdrom_savestate_boost_vblank(void) {}

QV_STANDIN void host_frame_stamp(uint32_t, uint32_t, uint32_t) {}
// The value is the start that host_span_end takes. Define the two together: a real end paired with
// this begin would measure from 0.
QV_STANDIN uint64_t host_span_begin(void) { return 0; }
QV_STANDIN void host_span_end(int, uint64_t, int) {}
QV_STANDIN void latency_ring_frame_begin(void) {}
QV_STANDIN void latency_ring_restamp_input(void) {}
QV_STANDIN void latency_ring_mark(int) {}
QV_STANDIN void psx_video_telemetry_compose(int, int, int, int, int, int, int, int) {}
QV_STANDIN void psx_video_telemetry_present(bool) {}
QV_STANDIN void psx_video_telemetry_cadence(int, int, PsxVideoCadence *out) {
  // Zero rates and counts, so a report printed from this struct shows no stale stack contents.
  if (out) *out = PsxVideoCadence{0, 0, 0};
}

// The OpenGL and Vulkan renderers are not part of the program yet: their
// contexts never come up, so the software path presents.
QV_STANDIN int gl_renderer_init_context(SDL_Window *) { return 0; }
QV_STANDIN void gl_renderer_shutdown(void) {}
QV_STANDIN void gl_renderer_set_swap_interval(int) {}
QV_STANDIN void gl_renderer_set_dynamic_resolution(int) {}
QV_STANDIN void gl_renderer_set_post_aa(int) {}
QV_STANDIN void gl_renderer_set_bloom(float) {}
QV_STANDIN void gl_renderer_set_post_shader(const char *) {}
QV_STANDIN void gl_renderer_set_bezel(const uint8_t *, int, int) {}
QV_STANDIN void gl_renderer_set_interpolation(int, double, double, double, int) {}
QV_STANDIN void gl_renderer_set_interpolation_source(int) {}
QV_STANDIN void gl_renderer_set_cpu_auth_dual(int) {}
QV_STANDIN int gl_renderer_render_thread_active(void) { return 0; }
QV_STANDIN int gl_renderer_vendor_is_nvidia(void) { return 0; }
QV_STANDIN int gl_renderer_interpolation_owns_cadence(void) { return 0; }
QV_STANDIN void gl_renderer_set_present_thread(int, int) {}
// Agrees with gl_renderer_render_thread_active, which also answers 0: a start request leaves no
// thread running.
QV_STANDIN int gl_renderer_render_thread_start(int) { return 0; }
QV_STANDIN void gl_renderer_render_thread_frame_boundary(void) {}
QV_STANDIN void gl_renderer_set_frame_generation_method(int) {}
QV_STANDIN void gl_renderer_set_frame_generation(int) {}
QV_STANDIN void gl_renderer_frame_gen_configure(double, double) {}
QV_STANDIN void gl_renderer_frame_gen_counts(uint64_t *generated, uint64_t *real) {
  if (generated) *generated = 0;
  if (real) *real = 0;
}
QV_STANDIN void gl_renderer_set_display_aspect(int, int) {}
// Leaves num and den as they were, so the caller must set them to a usable aspect before the call.
QV_STANDIN void gl_renderer_fit_wide_aspect(int, int *, int *) {}
QV_STANDIN void gl_renderer_set_scanlines(bool, float) {}
QV_STANDIN void gl_renderer_present_blank(void) {}
QV_STANDIN void gl_renderer_present(const uint32_t *, int, int, int, int, int) {}
QV_STANDIN void gl_renderer_present_vram(int, int, int, int, int, int) {}
QV_STANDIN int gl_renderer_present_wide_fbo(int, int, int, int) { return 0; }
QV_STANDIN void gl_renderer_sync_cpu(void) {}
QV_STANDIN void gl_renderer_flush_cpu_uploads(void) {}
QV_STANDIN void gl_renderer_set_interpolation_suspended(int) {}
QV_STANDIN void gl_renderer_set_fmv_filter(int) {}
QV_STANDIN void gl_renderer_note_present_depth24(int) {}
QV_STANDIN int gl_renderer_dynres_level(void) { return 0; }
QV_STANDIN int vk_renderer_init_context(SDL_Window *) { return 0; }
QV_STANDIN void vk_renderer_set_present_mode(int) {}
QV_STANDIN void vk_renderer_set_display_aspect(int, int) {}
QV_STANDIN void vk_renderer_present_blank(void) {}
QV_STANDIN void vk_renderer_present_cpu(const uint32_t *, int, int, int, int) {}
QV_STANDIN void vk_renderer_present_vram(int, int, int, int, int, int) {}
QV_STANDIN int vk_renderer_present_wide(int, int, int, int) { return 0; }
// Both times are 0 and running is 0 as well, which tells a reader that there is no render thread,
// as opposed to one that is idle.
QV_STANDIN void rt_get_wait_busy(uint64_t *wait_ns, uint64_t *busy_ns, int *running) {
  if (wait_ns) *wait_ns = 0;
  if (busy_ns) *busy_ns = 0;
  if (running) *running = 0;
}

QV_STANDIN void host_audio_frame_update(uint64_t, int, int) {}
QV_STANDIN int load_accel_frame_turbo(void) { return 0; }
QV_STANDIN int movie_skip_frame_step(void) { return 0; }
// Reports that the frame was neither waited for nor dropped, so the caller still does its normal
// pacing and presents it. A result of 1 would suppress the picture.
QV_STANDIN int load_accel_pace_and_thin(int, int, int *paced) {
  if (paced) *paced = 0;
  return 0;
}
// The pause loops return at once. This fits the menu and rewind queries, which answer 0: no screen
// is open that a loop would have to wait out.
QV_STANDIN void savestate_menu_host_pause_loop(void) {}
QV_STANDIN void rewind_host_pause_loop(void) {}
QV_STANDIN void host_pause_loop(void) {}
QV_STANDIN void savestate_menu_toggle_from_key(int32_t, int) {}
QV_STANDIN int savestate_menu_is_open(void) { return 0; }
QV_STANDIN void refresh_widescreen_projection(void) {}
QV_STANDIN void dynres_tick(void) {}
QV_STANDIN void dynres_setup(void) {}
QV_STANDIN int dynres_current_level(void) { return 0; }
QV_STANDIN double dynres_current_load(void) { return 0.0; }
QV_STANDIN void post_load_probe_on_vblank(int, int) {}
QV_STANDIN void runtime_perf_diag_tick(void) {}
QV_STANDIN void openxr_ready_report_tick(uint64_t) {}
// The neutral scale is 1 and not 0, since a factor of 0 would shrink every size multiplied by it
// to nothing.
QV_STANDIN int psx_resolve_internal_scale_ss_cap(int, int, int, int, int, int) { return 1; }
}
