// frontend/netplay/netplay_frame_glue.cpp — see netplay_frame_glue.h.
#include "frontend/netplay/netplay_frame_glue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <SDL2/SDL.h>

#include "diag/freeze/freeze_heartbeat.h"
#include "diag/log.h"
#include "diag/switches.h"
#include "diag/telemetry/latency_ring.h"
#include "diag/trace/starvation_ring.h"
#include "frontend/frontend_state.h"
#include "frontend/video/settings/video_settings.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/session_globals.h"
#include "frontend/netplay_frame/netplay_frame_rules.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/netplay/netplay_glue.h"
#include "frontend/video/frame/pause_loops.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/renderer_host/renderer_host.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/sw/sw_raster.h"
#include "input/gamepad/host_player.h"
#include "input/mod_input_api.h"
#include "input/pad/mod_pad_transform.h"
#include "input/pad/pad_capture.h"
#include "input/pad/pad_sample.h"
#include "mods/mod_services.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/vulkan/vk_backend.h"
#include "runtime/include/psx_scheduler_run.h"
#include "state/netplay/netplay_exit_reason.h"
#include "state/netplay/netplay_start_diag.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/netplay/psx_netplay.h"
#include "state/netplay/psx_netplay_rb.h"

namespace {

constexpr uint32_t kBootMismatchLimitMs = 3000;
constexpr uint32_t kLinkStallMs = 90000;
constexpr uint32_t kWaitNoteEveryMs = 2000;
constexpr uint32_t kDesyncWaitMs = 16;
constexpr int kMaxGlScale = 32;
// Active-low d-pad bits of the pad word.
constexpr uint16_t kUp = 0x0010, kRight = 0x0020, kDown = 0x0040, kLeft = 0x0080;

struct NetplayGlue {
  // -1 means the switch has not been read yet; timing_on then settles it to 0 or 1 for the rest of
  // the run.
  int timing = -1;  // PSX_NETPLAY_TIMING, read once
  NetplayPresentGaps gaps;
  // SDL time of the last held-frame present, 0 before the first one. It moves only when a present
  // really happened.
  uint32_t hold_last_ms = 0;
  // Barrier timing.
  uint32_t timing_frames = 0;
  // All three are performance-counter ticks, not milliseconds. last_admit_end is 0 until a first
  // admission succeeds, and marks where the next stretch of guest time begins.
  uint64_t guest_ticks = 0, admit_ticks = 0, last_admit_end = 0;
  uint32_t stall_limit_ms = 0;  // PSX_NET_ADMIT_STALL_MS, read once
};
NetplayGlue s;

bool timing_on() {
  if (s.timing < 0) s.timing = psx_switch("PSX_NETPLAY_TIMING") ? 1 : 0;
  return s.timing == 1;
}

// ---- The netplay interface as the admission wait reads it ---------------------

void wait_info(char *stall, size_t size, uint32_t *tick, uint32_t *unused) {
  psx_netplay_admit_wait_info(stall, size, tick, unused);
}
uint32_t boot_mismatch_since() { return psx_netplay_rb_boot_dig0_mismatch_since_ms(); }
// True only while movie media is active under an active rollback session that is not replaying
// frames. The wait uses it to keep re-presenting the last picture.
int fmv_under_rollback() {
  return psx_netplay_rb_fmv_media_active() && psx_netplay_rb_active() && !psx_netplay_rb_is_resimulating();
}
int lobby_requested() { return psx_return_to_lobby_requested(); }

// The entries are matched to the fields of NetplayAdmitSession by position, so a field added or
// moved there needs the same change here.
const NetplayAdmitSession kInterface = {
    SDL_GetTicks,
    psx_netplay_is_running,
    wait_info,
    psx_netplay_pump,
    psx_netplay_touch_peer_liveness,
    psx_netplay_peer_disconnected,
    boot_mismatch_since,
    psx_netplay_consume_load_apply_failed,
    psx_netplay_in_load_barrier,
    psx_netplay_sim_tick,
    psx_netplay_remote_lead,
    psx_netplay_link_diag,
    psx_lobby_pump,
    psx_netplay_input_desync,
    psx_netplay_needs_local_sample,
    psx_netplay_rb_tip_holding,
    psx_netplay_stage_local,
    psx_netplay_poll_admit,
    psx_netplay_rb_flush_resume,
    psx_netplay_rb_media_kf_busy,
    fmv_under_rollback,
    psx_netplay_wait_recv,
    netplay_soft_exit,
    lobby_requested,
};
NetplayAdmitSession s_test_session;
// The wait and its helpers make their session calls through this pointer, which is what lets a
// test replace clock, link and exits together. Some pad and slot queries still go straight to the
// netplay functions.
const NetplayAdmitSession *s_session = &kInterface;

// 0 stands for "not read yet", so the environment is consulted on first use and the parsed limit
// is kept afterwards.
uint32_t stall_limit_ms() {
  if (!s.stall_limit_ms) s.stall_limit_ms = netplay_admit_stall_limit_ms(psx_env_value("PSX_NET_ADMIT_STALL_MS"));
  return s.stall_limit_ms;
}

// The pad a title's netplay-input plugin makes of the local one.
void run_pad_transform(PsxNetPad &pad) {
  PSXModPadFrame frame{};
  frame.struct_size = sizeof frame;
  frame.buttons = pad.buttons;
  for (int i = 0; i < 4; ++i) frame.axes[i] = pad.axes[i];
  frame.type = pad.type;
  // The proposal starts as the unchanged local pad, with axes 0 to 3 as left x, left y, right x
  // and right y; the copy back below uses the same order.
  PSXModPadOutput proposed{};
  proposed.struct_size = sizeof proposed;
  proposed.buttons = pad.buttons;
  proposed.type = pad.type;
  proposed.lx = pad.axes[0];
  proposed.ly = pad.axes[1];
  proposed.rx = pad.axes[2];
  proposed.ry = pad.axes[3];
  PSXModPadOutput out{};
  // Without a result the pad keeps its sampled values; nothing has been written to it up to here.
  if (!mod_pad_transform_run(0, &frame, &proposed, &out)) return;
  pad.buttons = uint16_t(out.buttons);
  pad.type = uint8_t(out.type);
  pad.axes[0] = uint8_t(out.lx);
  pad.axes[1] = uint8_t(out.ly);
  pad.axes[2] = uint8_t(out.rx);
  pad.axes[3] = uint8_t(out.ry);
}

// Step 10 of the wait: the local sample, staged when the session needs one
// or holds its rollback tip.
void stage_local_sample(int buttons) {
  const NetplayAdmitSession &n = *s_session;
  const bool tip = n.tip_holding() != 0;
  // With no sample needed and no tip held there is nothing to stage; the round only leaves a trace
  // line when spin logging is on.
  if (!n.needs_local_sample() && !tip) {
    if (psx_start_bisect_spin_log()) psx_start_bisect_log("spin", n.sim_tick(), -1, -1, -1, -1, 0, tip, 0);
    return;
  }
  // A sample wanted solely because the tip is held can be suppressed by this diagnostic switch;
  // one the session needs is still taken.
  if (tip && !n.needs_local_sample() && psx_start_bisect_no_tiphold_capture()) return;
  PsxNetPad pad = netplay_local_pad(buttons);
  // The plugin's transform runs only for a non-spectator in slot 0; other slots send their pad as
  // sampled.
  if (QuorvalenV4::mod_runtime_netplay_input_active() && !psx_netplay_is_spectator() && psx_netplay_local_slot() == 0)
    run_pad_transform(pad);
  // Normalized after the transform, so that values a plugin changed go through the same step as
  // plain ones.
  psx_netplay_normalize_pad(&pad);
  // A negative local slot is staged as slot 0.
  n.stage_local(psx_netplay_local_slot() < 0 ? 0 : psx_netplay_local_slot(), &pad);
  // Buttons are active-low, so a clear 0x0008 bit is logged as 1, pressed.
  psx_start_bisect_log("cap", n.sim_tick(), -1, (pad.buttons & 0x0008) ? 0 : 1, -1, -1, 0, tip, 0);
}

// Step 13: the window's events while the wait goes on. False when the
// session ended.
bool drain_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // The input sink has first claim: an event it consumes reaches neither the quit and Escape
    // checks nor the device refresh.
    if (psx_host_input_sink_dispatch(&ev)) continue;
    if (ev.type == SDL_QUIT) {
      s_session->soft_exit("sdl_window_close");
      return false;
    }
    if (ev.type == SDL_KEYDOWN && ev.key.keysym.sym == SDLK_ESCAPE) {
      s_session->soft_exit("netplay_barrier_escape");
      return false;
    }
    if (ev.type == SDL_CONTROLLERDEVICEADDED || ev.type == SDL_CONTROLLERDEVICEREMOVED) refresh_player_devices();
  }
  if (!psx_start_bisect_no_gc_update_in_admit()) SDL_GameControllerUpdate();
  return true;
}

void say_stall(const char *what, uint32_t sim, const char *stall, int lead) {
  psx_log("quorvalen: netplay %s timeout sim=%u stall=%s lead=%d — returning to lobby\n", what, sim, stall, lead);
}

}  // namespace

// The table is copied, so the caller's object need not outlive the call. Null puts the real
// interface back.
void netplay_admit_set_session_for_test(const NetplayAdmitSession *session) {
  if (session) s_test_session = *session;
  s_session = session ? &s_test_session : &kInterface;
}

// Picks the pad from three sources: a button word of 0 or more is used as given; a negative one
// means sampling slot 0, or a neutral pad when running headless. A failed capture also yields the
// neutral pad.
PsxNetPad netplay_local_pad(int buttons) {
  // Neutral pad: every active-low button bit set, which is released, and the four axes centred at
  // 0x80.
  PsxNetPad pad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1, 1};
  const PlayerInput &p1 = g_players[0];
  const bool headless = g_frontend.headless != 0;
  // Headless runs with content negotiation take the explicit-word path with nothing pressed, so
  // mode and type below still follow the player's settings instead of the neutral default.
  if (buttons < 0 && headless && QuorvalenV4::mod_runtime_netplay_content_negotiation()) buttons = 0xFFFF;
  if (buttons >= 0) {
    const uint16_t word = uint16_t(buttons);
    const uint8_t centred[4] = {0x80, 0x80, 0x80, 0x80};
    const PadSources sources{p1.source != 0, true, false};
    // A registered controller policy decides the mode; otherwise the player's configured mode
    // stands.
    const int mode = g_mod_controller_policy.callback
                         ? controller_policy_resolve_mode(0, 1, p1.pad_mode, sources, p1, word, centred)
                         : p1.pad_mode;
    pad.buttons = word;
    if (mode == 1) {
      // In mode 1 the d-pad also drives the left stick. The word 0xFF7F has the left bit clear and
      // gives x = 0x00, 0xFFDF gives 0xFF for right, and neither gives 0x80. Left wins over right,
      // and up over down.
      pad.axes[0] = !(word & kLeft) ? 0x00 : !(word & kRight) ? 0xFF : 0x80;
      pad.axes[1] = !(word & kUp) ? 0x00 : !(word & kDown) ? 0xFF : 0x80;
    }
    // The first player's wheel flag: a wheel is a JogCon (type 2) in either
    // mode, any other pad analog (1) or digital (0). An analog flag in its
    // place (the multitap's, on by default) would hand the peer a JogCon
    // for every pad, analog or digital.
    const int flag = p1.is_wheel ? 1 : 0;
    pad.type = uint8_t(mode == 1 ? flag + 1 : 2 * flag);
    pad.present = 1;
    return pad;
  }
  if (headless) return pad;
  PsxNetPad sampled{};
  if (capture_pad_slot_view(0, &sampled, false, false)) {
    sampled.present = 1;
    return sampled;
  }
  return pad;
}

extern "C" {

int host_pause_refuse_netplay(const char *) { return psx_netplay_active() ? 1 : 0; }

void netplay_note_present(void) {
  if (!psx_netplay_active() || !timing_on()) return;
  s.gaps.note(SDL_GetTicks());
}

// Shows the last frame again while the wait goes on, at most once per hold interval. With an
// interval of 16 ms and a last present at 1000, the next is due at 1016.
void netplay_hold_last_present_tick(void) {
  const uint32_t now = SDL_GetTicks();
  const uint32_t interval = uint32_t(netplay_hold_interval_ms(g_frame_period_ms));
  // A stored time later than now means the millisecond counter wrapped, and counts as due rather
  // than as a huge difference.
  const bool due = s.hold_last_ms == 0 || s.hold_last_ms > now || now - s.hold_last_ms >= interval;
  if (g_session.gl_active) {
    // Done on each call, due or not, so interpolation stays suspended between two held presents.
    gl_host().set_interpolation_suspended(1);
    if (due && gl_renderer_present_hold_last()) {
      // The time is stored only after a present succeeded; a failed one is tried again on the next
      // round.
      netplay_note_present();
      s.hold_last_ms = now;
    }
    return;
  }
  if (!due || g_session.vk_active) return;
  if (sdl_renderer && sdl_texture && sw_present_holds_frame()) {
    rewind_pause_present();
    netplay_note_present();
    s.hold_last_ms = now;
  }
}

void apply_netplay_local_viewport_aspect(int on) {
  // Any of these conditions clears the local viewport and leaves the display aspect calls below
  // unmade.
  if (!on || g_frontend.netplay_local_viewport != 1 || g_frontend.netplay_local_viewport_aspect == 0) {
    gpu_ws_set_netplay_local_viewport(0, 0);
    return;
  }
  gpu_ws_set_netplay_local_viewport(1, psx_netplay_local_port());
  const NetplayViewportAspect a = netplay_viewport_aspect(g_frontend.netplay_local_viewport_aspect,
                                                          g_settings.video_aspect_num, g_settings.video_aspect_den);
  psx_mod_set_fixed_display_aspect(uint32_t(a.fixed_num), uint32_t(a.fixed_den));
  // Called after the fixed aspect has been set, and only when the chosen setting is adaptive.
  if (a.adaptive) psx_mod_set_adaptive_display_aspect(21, 9);
}

// The lock is the session's netplay present flags, the ones the boot sets,
// the present path reads for its scale-1 rule and the end of the session
// clears.
void psx_frontend_netplay_force_sw_gpu(void) {
  // Set on each call, also when the lock is already held and the rest only reasserts the present
  // state.
  sw_set_faithful_authority(1);
  // With the lock held this only restores backend and scale. The renderer changeover below must
  // not run twice, as it would pick a new scale and replace the recorded one.
  if (g_session.netplay_sw_gpu_locked) {
    if (g_session.netplay_gl_present && gl_renderer_cpu_auth_dual()) {
      gr_set_backend(GPU_BACKEND_OPENGL);
      gl_renderer_set_cpu_auth_dual(1);
      gr_set_scale(g_session.netplay_sim_native_scale);
    } else if (!g_session.netplay_gl_present) {
      gr_set_scale(1);
    }
    return;
  }
  // The CPU copy is synchronized from OpenGL before the software raster becomes the authority,
  // unless the dual mode already kept it.
  if (g_session.gl_active && !gl_renderer_cpu_auth_dual()) gl_renderer_sync_cpu();
  if (g_session.vk_active) {
    // The sync has to come before the shutdown, after which the Vulkan renderer can no longer be
    // asked for its contents.
    vk_renderer_sync_cpu();
    vk_renderer_shutdown();
    g_session.vk_active = 0;
  }
  if (g_session.gl_active) {
    int scale = gr_scale();
    // Clamped to 1..32: a scale of 0 becomes 1, and 40 becomes 32.
    scale = scale < 1 ? 1 : (scale > kMaxGlScale ? kMaxGlScale : scale);
    gl_renderer_set_cpu_auth_dual(1);
    gr_set_scale(scale);
    gl_renderer_restage_vram_after_savestate();
    gl_renderer_invalidate_present();
    g_session.netplay_sw_gpu_locked = 1;
    g_session.netplay_gl_present = 1;
    // Remembered so that a later call in the locked state restores this same scale.
    g_session.netplay_sim_native_scale = scale;
    latency_ring_set_backend("opengl");
    psx_log("quorvalen: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n", scale);
  } else {
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gr_set_scale(1);
    // The lock flags are set only when the software present path came up. After a failure they
    // stay clear, so the next call goes through the whole setup again.
    if (ensure_sw_sdl_present() == 0) {
      g_session.netplay_sw_gpu_locked = 1;
      g_session.netplay_gl_present = 0;
      g_session.netplay_sim_native_scale = 1;
      latency_ring_set_backend("software");
      psx_log("quorvalen: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
    } else {
      psx_log("quorvalen: netplay SW GPU forced but present path failed (expect black/empty window — will retry)\n");
    }
  }
  std::fflush(stderr);
}

// Where the admit wait stands this round, for its checks and notes.
struct AdmitWait {
  // Session-clock milliseconds: t0 is the start of the wait, stall_t0 the last time the admit tick
  // moved. Differences are unsigned, so they stay right when the counter wraps.
  uint32_t t0, now, stall_t0, sim;
  int lead;
  bool running;
  // Points into the round's own stall buffer, so it must not be kept beyond that round.
  const char *stall_tag;
};

// Ends the session when the peer left, the boot digests kept differing, a
// state load failed, or the link, the state barrier or the admit stalled
// too long. True when it ended.
static bool admit_session_over(const NetplayAdmitSession &n, const AdmitWait &w) {
  if (n.peer_disconnected()) {
    n.soft_exit("netplay_peer_disconnect");
    return true;
  }
  const uint32_t since = n.boot_mismatch_since_ms();
  if (netplay_boot_mismatch_final(since, w.now, kBootMismatchLimitMs)) {
    psx_log("quorvalen: netplay boot digest mismatch held %u ms — returning to lobby\n", w.now - since);
    n.soft_exit("netplay_boot_mismatch");
    return true;
  }
  if (n.consume_load_apply_failed()) {
    n.soft_exit("netplay_load_failed");
    return true;
  }
  // Counted from the start of this wait: a barrier still standing after 90000 ms, 90 seconds, ends
  // the session whatever progress it made.
  if (n.in_load_barrier() && w.now - w.t0 >= kLinkStallMs) {
    say_stall("state barrier", w.sim, w.stall_tag, w.lead);
    n.soft_exit("netplay_load_stall");
    return true;
  }
  if (!w.running && w.now - w.t0 >= kLinkStallMs) {
    say_stall("link stall", w.sim, w.stall_tag, w.lead);
    n.soft_exit("netplay_link_stall");
    return true;
  }
  // Counted from the last tick change instead of the start, so a running session that keeps
  // advancing can wait longer than the limit.
  if (w.running && w.now - w.stall_t0 >= stall_limit_ms()) {
    say_stall("admit stall", w.sim, w.stall_tag, w.lead);
    n.soft_exit("netplay_admit_stall");
    return true;
  }
  return false;
}

// The periodic "waiting" line, with the link's state while it is not up.
static void note_admit_waiting(const NetplayAdmitSession &n, const AdmitWait &w, uint32_t *last_note) {
  // last_note starts at the beginning of the wait, so waits under 2000 ms print nothing, and
  // longer ones print about every two seconds.
  if (w.now - *last_note < kWaitNoteEveryMs) return;
  *last_note = w.now;
  psx_log("quorvalen: netplay admit waiting sim=%u stall=%s lead=%d (%llums%s)\n", w.sim, w.stall_tag, w.lead,
          (unsigned long long)(w.now - w.t0), w.running ? "" : ", linking");
  if (!w.running) {
    char diag[256];
    n.link_diag(diag, sizeof diag);
    psx_log("quorvalen: netplay link not up: %s\n", diag);
  }
}

// Stages this frame's pad sample, or waits out an input desync (noted once).
static void stage_admit_input(const NetplayAdmitSession &n, int buttons, uint32_t sim, bool *desync_noted) {
  // During a desync no pad is staged; the round sleeps 16 ms instead and the loop goes on polling,
  // so the session can still recover or run into the stall limit.
  if (!n.input_desync()) {
    stage_local_sample(buttons);
    return;
  }
  if (!*desync_noted) {
    *desync_noted = true;
    uint16_t local = 0xFFFF;
    psx_netplay_live_pad_buttons(&local);
    psx_log_out("quorvalen: netplay INPUT desync tick=%u local=%08x remote=%08x — stalled\n", sim, local, 0u);
  }
  SDL_Delay(kDesyncWaitMs);
}

}  // extern "C"

bool netplay_timing_take(NetplayTimingReport *out) {
  // Returning before anything is read keeps the counters for a later report, and the frame check
  // prevents a division by zero below.
  if (!out || !timing_on() || s.timing_frames == 0) return false;
  const double frequency = double(std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1));
  const double frames = double(s.timing_frames);
  out->frames = s.timing_frames;
  // Ticks to milliseconds per frame: 5,000,000 ticks at 10,000,000 per second over 60 frames are
  // 500 ms, or about 8.33 ms a frame.
  out->guest_ms_per_frame = double(s.guest_ticks) * 1000.0 / frequency / frames;
  out->admit_ms_per_frame = double(s.admit_ticks) * 1000.0 / frequency / frames;
  out->replay_percent = double(psx_netplay_rb_take_replay_ticks()) * 100.0 / frames;
  netplay_present_gap_stats(s.gaps, &out->gap_p95_ms, &out->gap_max_ms);
  // Each report starts a new window. last_admit_end is kept, so the next frame's guest time can
  // still be measured.
  s.gaps = NetplayPresentGaps{};
  s.timing_frames = 0;
  s.guest_ticks = s.admit_ticks = 0;
  return true;
}

extern "C" {

// Holds the frame until the session admits it or the wait ends otherwise. Each round pumps the
// session, checks for reasons to end it, stages the local pad and polls for admission; only a
// failed poll goes on to window events, a held present and a short receive wait. The caller gets
// no result, so an ended session shows only in the session's own state.
void netplay_barrier_admit(int buttons) {
  const NetplayAdmitSession &n = *s_session;
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_QUIT);
  const uint32_t t0 = n.now_ms();
  const uint64_t c0 = SDL_GetPerformanceCounter();
  if (timing_on()) {
    // Guest time is the gap between the last admission and this wait: an end at 1000 and a start
    // at 1500 add 500 ticks. The first frame has no earlier end and adds nothing.
    if (s.last_admit_end) s.guest_ticks += c0 - s.last_admit_end;
    ++s.timing_frames;
  }
  // Waiting for a peer is not a freeze, so the heartbeat is paused for the wait. Every way out of
  // the loop reaches the line after it that resumes it.
  freeze_heartbeat_set_paused(1);
  uint32_t stall_t0 = t0, last_tick = 0, last_note = t0;
  bool first = true, desync_noted = false;
  for (;;) {
    const uint32_t now = n.now_ms();
    char stall[32] = "";
    const bool running = n.is_running() != 0;
    if (running) {
      uint32_t tick = 0, unused = 0;
      n.admit_wait_info(stall, sizeof stall, &tick, &unused);
      // A new tick is progress and restarts the stall clock; the first running round restarts it
      // only if it is also the loop's first, or its tick differs from 0.
      if (first || tick != last_tick) {
        last_tick = tick;
        stall_t0 = now;
      }
      n.pump();
      if (first) n.touch_peer_liveness();
    }
    first = false;
    // Built after the pump, so the tick and lead are those the pump left; an empty stall reason
    // shows as "?".
    const AdmitWait w{t0, now, stall_t0, n.sim_tick(), n.remote_lead(), running, stall[0] ? stall : "?"};
    if (admit_session_over(n, w)) break;
    note_admit_waiting(n, w, &last_note);
    n.lobby_pump();
    stage_admit_input(n, buttons, w.sim, &desync_noted);
    if (n.poll_admit()) {
      desync_noted = false;
      const uint64_t end = SDL_GetPerformanceCounter();
      // Only successful admissions add wait time and move last_admit_end; a wait ended by a
      // session exit leaves both alone.
      s.admit_ticks += end - c0;
      s.last_admit_end = end;
      break;
    }
    // The pause is lifted just around flush_resume and set again at once, so that work runs under
    // the active heartbeat.
    freeze_heartbeat_set_paused(0);
    n.flush_resume();
    freeze_heartbeat_set_paused(1);
    // Headless runs skip window events. Otherwise a close request or Escape has already ended the
    // session when this returns false.
    if (!g_frontend.headless && !drain_events()) break;
    if (n.return_to_lobby_requested()) break;
    // While the rollback tip, media work or a movie keeps the wait going, the last picture is
    // shown again at its own pace.
    if (n.tip_holding() || n.media_kf_busy() || n.fmv_under_rollback()) netplay_hold_last_present_tick();
    n.wait_recv(1);
    starvation_watchdog_heartbeat();
  }
  freeze_heartbeat_set_paused(0);
}

}  // extern "C"

namespace {
// What the netplay frame steps and the video subfolder below reach of this
// glue (frontend/netplay_frame/netplay_frame_steps.h).
const NetplayGlueCalls kGlueCalls = {
    netplay_barrier_admit, netplay_hold_last_present_tick, netplay_note_present, netplay_timing_take,
    netplay_soft_exit,
};
// The comma expression registers the table during static initialization. kGlueCalls is defined
// above it and has static storage, so the registered pointer stays valid for the program's run.
[[maybe_unused]] const bool kGlueRegistered = (netplay_glue_register(&kGlueCalls), true);
}  // namespace
