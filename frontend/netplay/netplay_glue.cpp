// frontend/netplay/netplay_glue.cpp — the frontend's netplay and savestate
// glue.
//
// Savestates, rewind and the self-check reach the savestate and restore
// callbacks through the hooks registered here (state/state_host.h); the
// netplay interface never reports a session, so the soft exit is reached
// only from the frame loop's quit and Escape handling.
#include "frontend/netplay/netplay_glue.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "devices/cdrom/cdrom.h"
#include "devices/mdec/mdec.h"
#include "diag/crash/crash_handlers.h"
#include "diag/log.h"
#include "frontend/exit/run_exit.h"
#include "frontend/session_globals.h"
#include "frontend/video/diag/frame_diag.h"
#include "frontend/video/diag/post_load_probe.h"
#include "frontend/video/frame/pause_loops.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/pacing/frame_pacing.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/video/present/smooth60.h"
#include "frontend/video/present/sw_present.h"
#include "gpu/gpu_display24.h"
#include "input/mouse/local_mouse.h"
#include "mods/runtime/runtime_events.h"
#include "render/framegen/render_pass/render_pass.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/vulkan/vk_backend.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/netplay_exit_reason.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/psx_netplay_rb.h"
#include "state/savestate/psx_savestate_menu.h"
#include "state/state_host.h"

namespace {
constexpr int kNotifyMs = 2000;
constexpr int kRefusedMs = 3000;
// MDEC activity within this many vblanks counts as a movie playing.
constexpr int kMovieRecentVblanks = 8;

// Shared tail of both restore callbacks: each backend is touched only while its flag in g_session
// is set, so a software-only run does nothing here.
void restage_renderers() {
  if (g_session.gl_active) {
    gl_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
  }
  if (g_session.vk_active) vk_renderer_restage_vram_after_savestate();
}
}  // namespace

// Slots count from 0 but the toast counts from 1, so slot 0 reads "Loaded slot 1". A failed save
// or load only shows its toast; the guard, the mouse state and the slot menu stay as they were.
extern "C" void psx_frontend_on_savestate_notify(int is_load, int slot, int ok) {
  char text[64];
  const int shown = slot + 1;
  if (is_load && ok) {
    psx_local_mouse_reset();
    arm_input_guard();
    std::snprintf(text, sizeof text, "Loaded slot %d", shown);
  } else if (ok) {
    // Only a good save reports changed slots; a load leaves them as they are.
    psx_savestate_menu_note_slots_changed();
    std::snprintf(text, sizeof text, "Saved slot %d", shown);
  } else {
    std::snprintf(text, sizeof text, is_load ? "Load failed slot %d" : "Save failed slot %d", shown);
  }
  host_osd_push(text, kNotifyMs);
}

// The reason is shown word for word; the direction and the slot are ignored.
extern "C" void psx_frontend_on_savestate_refused(int, int, const char *reason) {
  host_osd_push(reason, kRefusedMs);
}

// Drops what the frontend carried over from the time before the load, first input and mods, then
// presentation and pacing, then audio and 24-bit tracking. The renderers are restaged after that,
// and the probe is armed last.
extern "C" void psx_frontend_on_savestate_loaded(void) {
  psx_projection_reset_session();
  psx_local_mouse_reset();
  mod_runtime_on_savestate_loaded();

  s_disabled_frame_presented = false;
  s_force_present_after_load = true;
  dynres_note_savestate_load();
  smooth_60_reset(g_smooth_60_state);
  // A deadline computed before the load has no meaning for the restored frame, so pacing starts
  // afresh.
  s_frame_pacer.deadline = 0;
  frame_diag_session_reset();

  audio_request_resync();

  gpu_depth24_on_savestate_loaded();
  s_d24_cutover_blank = 0;
  s_d24_saw_gap = 0;
  // Read after gpu_depth24_on_savestate_loaded, so the previous-frame flag starts from the
  // restored display mode and not from the picture shown before the load.
  s_d24_prev_mdec = gpu_display_is_depth24() ? 1 : 0;

  restage_renderers();
  post_load_probe_arm();
}

// Lighter than the savestate path: mouse, mods, pacing and smoothing are left alone, and a present
// is forced only when a movie or a disc stream is in progress.
extern "C" void psx_frontend_on_rb_snap_loaded(void) {
  audio_request_resync();
  s_d24_cutover_blank = 0;
  const int depth24 = gpu_display_is_depth24();
  const int mdec = mdec_recently_active(kMovieRecentVblanks);
  if (depth24 || mdec || cdrom_fmv_stream_pending() || cdrom_xa_stream_active()) {
    s_d24_saw_gap = 0;
    // A 24-bit display or recent MDEC work gives 1. When only a disc stream brought us here, the
    // flag is 0.
    s_d24_prev_mdec = depth24 ? 1 : (mdec ? 1 : 0);
    s_disabled_frame_presented = false;
    s_force_present_after_load = true;
  }
  restage_renderers();
  psx_netplay_on_rb_snap_loaded();
}

// The order matters: the reason is settled and its text stored while the session still exists,
// then the cadence is restored, then the session shut down, and only then does control go to the
// lobby or to process exit.
extern "C" void netplay_soft_exit(const char *reason) {
  // The string_view built below must not be given a null pointer.
  if (!reason) reason = "";
  // A peer that left after the boot digests disagreed left because of it.
  if (std::string_view(reason) == "netplay_peer_disconnect" && psx_netplay_rb_boot_dig0_mismatch_since_ms() != 0)
    reason = "netplay_boot_mismatch";
  const char *text = netplay_exit_reason_text(reason);
  g_session.netplay_exit_reason_text = text ? text : "";
  psx_crash_trace_set_exit_origin(reason);

  // Cleared before the cadence is applied again, so the forced setting no longer stands when that
  // happens.
  if (g_session.netplay_vsync_forced_off) {
    g_session.netplay_vsync_forced_off = 0;
    apply_present_cadence();
  }
  psx_netplay_shutdown();

  if (g_session.netplay_from_lobby) {
    psx_log_out("quorvalen: netplay ended (%s) — returning to lobby\n", reason);
    // Flushed first, because the lobby request may not return when it is made inside the guest
    // run.
    std::fflush(stdout);
    psx_request_return_to_lobby();
    return;
  }
  if (!g_session.netplay_exit_reason_text.empty())
    psx_log("quorvalen: %s\n", g_session.netplay_exit_reason_text.c_str());
  shutdown_runtime();
  std::exit(0);
}

namespace {
const StateHostHooks kStateHostHooks = {psx_frontend_on_savestate_notify, psx_frontend_on_savestate_refused,
                                        psx_frontend_on_savestate_loaded, psx_frontend_on_rb_snap_loaded,
                                        host_osd_push};
// Registers during static initialisation, through the comma expression; the bool exists only for
// that. The table is defined above it and has static storage, so the pointer stays good for the
// whole run.
[[maybe_unused]] const bool kStateHostRegistered = (state_host_register(&kStateHostHooks), true);
}  // namespace
