// frontend/video/frame/host_events.cpp — host events, hotkeys and fast-forward.
#include "frontend/video/frame/host_events.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <SDL2/SDL.h>

#include "diag/crash/crash_handlers.h"
#include "diag/switches.h"
#include "diag/telemetry/latency_ring.h"
#include "disc/disc_tray.h"
#include "frontend/video/display/window_objects.h"
#include "frontend/exit/run_exit.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/video/diag/frame_diag.h"
#include "frontend/video/diag/frame_rules.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/netplay_frame/netplay_frame_steps.h"
#include "frontend/video/frame/pause_loops.h"
#include "frontend/video/pacing/present_cadence.h"
#include "frontend/video/display/window_icon.h"
#include "input/gamepad/host_devices.h"
#include "input/input_host_hooks.h"
#include "input/input_session.h"
#include "input/mouse/local_mouse.h"
#include "input/pad/pad_sample.h"
#include "runtime/include/psx_cycles.h"
#include "frontend/renderer_host/renderer_host.h"
#include "frontend/video/settings/video_settings.h"
#include "state/netplay/netplay_start_diag.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "state/selfcheck/psx_selfcheck.h"

extern "C" {
// Turns SDL events, key states and gamepad buttons into frontend actions: menus, rewind, disc
// reinsertion, volume, fullscreen and fast-forward. The event drain handles key presses and device
// changes, while the per-frame functions poll the gamepad and compare it with the previous frame,
// so that a held button acts once. Both routes share the fast-forward latch and the on-screen
// messages. The two words here record which of player 1's buttons belong to hotkeys, and the input
// code reads the result through the hook table below.
uint32_t g_p1_claim_latched = 0;
uint32_t g_p1_claimed_buttons = 0;
}

namespace {
// Manual fast-forward latched on by the toggle hotkey.
int g_manual_turbo_latched = 0;

// What host input asks of this frame loop and of the session services.
const PsxInputHostHooks kInputHooks = {
    [] { return int(psx_netplay_active()); },
    psx_netplay_is_resimulating,
    [] { return g_settings.rewind_enabled; },
    psx_rewind_title_blocked,
    [] { return g_p1_claimed_buttons; },
    psx_host_ui_capture_active,
    psx_selfcheck_mash_override,
    psx_selfcheck_note_pad,
    // The Start traces (PSX_START_CONSUMER, PSX_START_BISECT): the pad
    // sampler's frame numbers are the offline frame counter's.
    psx_start_consumer_enabled,
    psx_start_consumer_offline_frame,
    psx_start_consumer_note,
    psx_start_bisect_enabled,
    [](const char *stage, int frame, int host_start, int captured_start, int staged_start, int port_start,
       int latch, int tip_hold, int resimulating) {
      psx_start_bisect_log(stage, uint32_t(frame), host_start, captured_start, staged_start, port_start, latch,
                           tip_hold, resimulating);
    },
    [] { return sdl_window ? uint32_t(SDL_GetWindowID(sdl_window)) : 0u; },
    [] { return g_frontend.headless; },
    [] { return int(savestate_menu_is_open()); },
    psx_rewind_is_open,
    psx_selfcheck_input_locked,
    psx_selfcheck_resim_active,
    [] { return int(g_psx_render_pass_active); },
    psx_netplay_local_port,
    host_osd_push,
};
// The comma expression registers the table while this file's static objects are initialised, so no
// start-up code has to call it.
[[maybe_unused]] const bool kInputHooksRegistered = (psx_input_host_register(&kInputHooks), true);

// Bounds the button scan so that each button fits a bit of a 32-bit mask; the scan also stops at
// SDL's own button count.
constexpr int kPadButtons = 26;
// SDL's numbers for Back and for pressing the left stick, cast back to its enum where the menu
// chord is read.
constexpr int kButtonBack = 4;
constexpr int kButtonLeftStick = 7;
// Indices 0 to 3 stand for rewind, save-state menu, held fast-forward and fast-forward toggle. The
// order is shared by the settings lookup, hotkey_shortcut_down and the bits of
// g_direct_shortcut_allowed.
constexpr int kPadHotkeys = 4;

// The "was" fields hold the previous frame's state for finding fresh presses, and turbo_skip
// counts frames between two presented ones. Every initial value is a constant, so the record is
// ready before any static constructor runs and a frame hook may be registered that early.
struct HostEventsState {
  int runtime_menu_chord_was = 0;
  int save_state_was_down = 0;
  int rewind_was_down = 0;
  int ff_toggle_was_down = 0;
  int ff_speed = -2;  // -2 not read yet
  int turbo_was_down = 0;
  int turbo_skip = 0;
  std::vector<void (*)(void)> *hooks = nullptr;
};
HostEventsState s;

int pad_hotkey_value(int index) {
  switch (index) {
    case 0: return g_settings.hotkey_pad_rewind;
    case 1: return g_settings.hotkey_pad_save_state_menu;
    case 2: return g_settings.hotkey_pad_fast_forward;
    default: return g_settings.hotkey_pad_fast_forward_toggle;
  }
}

// A binding of 0 means none, and without a player 1 gamepad the shortcut test is not asked at all.
bool pad_hotkey_down(int index) {
  const int v = pad_hotkey_value(index);
  return v != 0 && player1_gamepad() && hotkey_shortcut_down(index, v);
}

// Without a window the answer is true, so focus does not block anything there.
bool window_focused() {
  return !sdl_window || (SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Bit b is SDL button b: Back alone gives 1 << 4 = 16. The hotkey claims use the same layout.
uint32_t held_buttons() {
  SDL_GameController *pad = player1_gamepad();
  if (!pad) return 0;
  uint32_t held = 0;
  for (int b = 0; b < kPadButtons && b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    if (SDL_GameControllerGetButton(pad, SDL_GameControllerButton(b))) held |= 1u << b;
  return held;
}

bool is_ctrl_c(const SDL_Keysym &k) { return k.sym == SDLK_c && (k.mod & KMOD_CTRL) != 0; }

void reinsert_disc() {
  host_osd_push(psx_disc_tray_cycle(0, PSX_DISC_TRAY_FROM_HOTKEY_REINSERT) == PSX_DISC_TRAY_OK
                    ? "CD reinsert"
                    : "Disc changes are unavailable in this game mode.",
                1500);
}

bool key_matches(int action, const SDL_Keysym &k) { return host_keymap_match_event(action, k.sym, k.scancode, k.mod) != 0; }

void toggle_save_state_menu_from_key(const SDL_Keysym &k) {
  psx_local_mouse_reset();
  // The two overlays exclude each other: an open rewind view keeps the save-state menu from
  // toggling.
  if (psx_rewind_is_open()) return;
  savestate_menu_toggle_from_key(k.sym, savestate_menu_is_open() ? 0 : 1);
}

void toggle_fullscreen() {
  // From either fullscreen mode the target is windowed. From windowed it is the configured mode,
  // or borderless (1) when the setting itself says windowed; otherwise the key would do nothing.
  const int target = s_window_fullscreen.mode != 0 ? 0 : (g_settings.fullscreen != 0 ? g_settings.fullscreen : 1);
  if (psx_window_fullscreen_set(sdl_window, s_window_fullscreen, target) != 0) {
    host_osd_push("Fullscreen change failed", 1500);
    return;
  }
  // Reached only after a successful switch, since a different display mode can mean a different
  // refresh rate to pace against.
  apply_present_cadence();
  log_present_cadence();
  host_osd_push(target != 0 ? "Fullscreen" : "Windowed", 1500);
}

// A key pressed (not a repeat); the first match acts. False once a netplay
// soft exit started.
bool handle_key_down(const SDL_Keysym &k) {
  // The in-game menu's key comes first, so that it may be Escape itself; a
  // menu that does not open lets the key go on to the other checks.
  if (key_matches(kKeyOpenLauncher, k) && !savestate_menu_is_open() && !psx_rewind_is_open() &&
      psx_runtime_menu_open() != 0)
    return true;
  // Tested before the remaining hotkeys, so in netplay Escape leaves the session even if it is
  // also bound to one of them.
  if (k.sym == SDLK_ESCAPE && psx_netplay_active()) {
    netplay_glue().soft_exit("netplay_escape");
    return false;
  }
  // One chain, so a key bound to several actions performs only the first listed here.
  if (key_matches(kKeyRewind, k)) {
    psx_local_mouse_reset();
    psx_rewind_toggle();
  } else if (key_matches(kKeySaveStateMenu, k)) {
    toggle_save_state_menu_from_key(k);
  } else if (is_ctrl_c(k)) {
    reinsert_disc();
  } else if (key_matches(kKeyTurboToggle, k)) {
    fast_forward_toggle_flip();
  } else if (key_matches(kKeyCaptureMark, k)) {
    host_osd_push("Capture mark needs a debug-tools build", 2000);
  } else if (key_matches(kKeyDisplayPerf, k)) {
    fps_readout_toggle();
  } else if (key_matches(kKeyScanlines, k)) {
    settings_set(&SettingsInForce::video_scanlines, g_settings.video_scanlines ? 0 : 1);
    // The changed setting reaches the renderers only through this call, so it must follow
    // settings_set.
    renderers_set_live_video(video_live_in_force());
    host_osd_push(g_settings.video_scanlines ? "Scanlines on" : "Scanlines off", 1200);
  } else if (key_matches(kKeyVolumeUp, k)) {
    host_volume_adjust(+5);
  } else if (key_matches(kKeyVolumeDown, k)) {
    host_volume_adjust(-5);
  } else if (key_matches(kKeyFullscreen, k)) {
    toggle_fullscreen();
  }
  return true;
}
}  // namespace

// Hooks run in the order they were registered; one registered twice runs twice a frame, and there
// is no way to remove it. Null is ignored.
extern "C" void mod_register_frame_hook(void (*hook)(void)) {
  if (!hook) return;
  if (!s.hooks) s.hooks = new std::vector<void (*)(void)>();  // lives until process exit
  s.hooks->push_back(hook);
}

extern "C" int psx_presentation_fast_forward(void) { return s_presentation_fast_forward; }

void run_mod_frame_hooks() {
  if (!s.hooks) return;
  // An index is used because a hook may register another one: the vector may then reallocate,
  // which would break iterators, and the re-read size lets the new hook run in the same pass.
  for (size_t i = 0; i < s.hooks->size(); ++i) (*s.hooks)[i]();
}

// False means a netplay soft exit has begun; events still queued are left unread. An event taken
// by the local mouse or by the input sink goes no further.
bool drain_host_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    if (psx_local_mouse_event(ev) || psx_host_input_sink_dispatch(&ev)) continue;
    switch (ev.type) {
      case SDL_QUIT:
        if (psx_netplay_active()) {
          netplay_glue().soft_exit("sdl_window_close");
          return false;
        }
        psx_crash_trace_set_exit_origin("sdl_window_close");
        end_run_for_window_close();
      case SDL_CONTROLLERDEVICEADDED:
        refresh_player_devices();
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        // On removal SDL passes the joystick's instance id, not a device index, so it can be
        // compared with the stored one. The lost pad is closed before the devices are refreshed.
        if (g_players[0].gamepad && ev.cdevice.which == g_players[0].joystick_id) close_player(&g_players[0]);
        refresh_player_devices();
        break;
      case SDL_KEYDOWN: {
        const SDL_Keysym &k = ev.key.keysym;
        // Only the first press goes through the full hotkey chain. Auto-repeat reaches just the
        // netplay exit, disc reinsertion and volume, because a held toggle key would otherwise
        // keep flipping.
        if (!ev.key.repeat) {
          if (!handle_key_down(k)) return false;
          break;
        }
        if (k.sym == SDLK_ESCAPE && psx_netplay_active()) {
          netplay_glue().soft_exit("netplay_escape");
          return false;
        }
        if (is_ctrl_c(k)) reinsert_disc();
        else if (key_matches(kKeyVolumeUp, k)) host_volume_adjust(+5);
        else if (key_matches(kKeyVolumeDown, k)) host_volume_adjust(-5);
        break;
      }
      default:
        break;
    }
  }
  return true;
}

int fast_forward_speed() {
  // Read on first use and then kept, so later changes to the variable have no effect; -2 must stay
  // outside the parser's results.
  if (s.ff_speed == -2) s.ff_speed = fast_forward_speed_parse(psx_env_value("PSX_FAST_FORWARD_SPEED"));
  return s.ff_speed;
}

// Called for both the key and the pad toggle. The latch outlasts the press, and the speed is
// looked up only to word the message.
void fast_forward_toggle_flip() {
  g_manual_turbo_latched = !g_manual_turbo_latched;
  if (!g_manual_turbo_latched) {
    host_osd_push("Fast forward: off", 900);
    return;
  }
  const int n = fast_forward_speed();
  char msg[48];
  if (n == kFastForwardUnlimited) std::snprintf(msg, sizeof msg, "Fast forward: max (locked)");
  else std::snprintf(msg, sizeof msg, "Fast forward: %dx (locked)", n);
  host_osd_push(msg, 900);
}

// Decides which of player 1's buttons are reserved for hotkeys this frame.
void pad_hotkey_claims_update() {
  uint32_t claim = 0;
  for (int i = 0; i < kPadHotkeys; ++i) {
    if (!(g_direct_shortcut_allowed >> i & 1)) continue;
    // While rewind is off or blocked for the title, its button is not claimed.
    if (i == 0 && (!g_settings.rewind_enabled || psx_rewind_title_blocked())) continue;
    const int v = pad_hotkey_value(i);
    // Bindings from 1000 up carry a button mask: 1016 gives mask 16, button 4. Smaller values
    // claim nothing here.
    if (v < 1000) continue;
    const uint32_t mask = uint32_t(v - 1000);
    // Only a single-button binding claims its button. A combination such as 1144 (mask 144,
    // buttons 4 and 7) does not, so its buttons remain free for other use.
    if (std::popcount(mask) == 1) claim |= mask;
  }
  const uint32_t held = held_buttons();
  // A claimed button stays claimed until it is let go, even if its hotkey stops applying
  // meanwhile. With claim 16 and button 4 held the latch is 16; if the claim drops to 0 it stays
  // 16 while held, and clears on release. Otherwise the rest of that press would turn into
  // ordinary input.
  g_p1_claim_latched = (g_p1_claim_latched | claim) & held;
  g_p1_claimed_buttons = g_p1_claim_latched | claim;
}

void gamepad_hotkeys_frame() {
  SDL_GameController *pad = player1_gamepad();
  if (!pad) {
    // Clearing the history makes a button that is already down on a newly connected pad count as a
    // fresh press.
    s.runtime_menu_chord_was = s.save_state_was_down = s.rewind_was_down = s.ff_toggle_was_down = 0;
    return;
  }
  const int chord = SDL_GameControllerGetButton(pad, SDL_GameControllerButton(kButtonBack)) &&
                    SDL_GameControllerGetButton(pad, SDL_GameControllerButton(kButtonLeftStick));
  if (chord && !s.runtime_menu_chord_was && window_focused() && !savestate_menu_is_open() && !psx_rewind_is_open())
    psx_runtime_menu_open();
  // Stored even when the chord was refused, so holding it through a blocked moment does not open
  // the menu later; it has to be released and pressed again.
  s.runtime_menu_chord_was = chord;

  const int save = pad_hotkey_down(1);
  if (save && !s.save_state_was_down && !psx_rewind_is_open()) {
    psx_local_mouse_reset();
    if (!psx_rewind_is_open()) savestate_menu_toggle_from_key(0, savestate_menu_is_open() ? 0 : 1);
  }
  s.save_state_was_down = save;

  const int rewind = pad_hotkey_down(0);
  if (rewind && !s.rewind_was_down && !psx_rewind_is_open()) {
    psx_local_mouse_reset();
    psx_rewind_toggle();
  }
  s.rewind_was_down = rewind;

  // Index 3 is the toggle; index 2, the held fast-forward, is polled in fast_forward_frame because
  // it depends on level and not on a fresh press.
  const int toggle = pad_hotkey_down(3);
  if (toggle && !s.ff_toggle_was_down) fast_forward_toggle_flip();
  s.ff_toggle_was_down = toggle;
}

// Runs one frame of fast-forward from three sources: the held key, the latch and the held pad
// button. The result tells the caller whether fast-forward is off, or whether this frame is
// skipped or presented.
FastForwardStep fast_forward_frame() {
  // A key the local mouse policy consumed triggers no hotkey until released.
  uint8_t keys[SDL_NUM_SCANCODES];
  static_assert(SDL_NUM_SCANCODES == 512, "psx_keybinds_host_keys fills 512 key states");
  psx_keybinds_host_keys(SDL_GetKeyboardState(nullptr), keys);
  const bool held_key = window_focused() && host_keymap_down(kKeyTurbo, keys, SDL_GetModState()) != 0;
  const bool active = held_key || g_manual_turbo_latched || pad_hotkey_down(2);
  if (!active) {
    // Starting the count over makes the next fast-forward begin its skip pattern from the start
    // and announce itself again.
    s.turbo_skip = 0;
    s.turbo_was_down = 0;
    return FastForwardStep::kOff;
  }
  const int n = fast_forward_speed();
  s_presentation_fast_forward = 1;
  // Only a held source is announced here, on its first frame; the toggle has already shown its own
  // "locked" message.
  const bool announce = !s.turbo_was_down && !g_manual_turbo_latched;
  if (n == kFastForwardUnlimited) {
    if (announce) host_osd_push("Fast forward: max", 900);
  } else {
    if (announce) {
      char msg[32];
      std::snprintf(msg, sizeof msg, "Fast forward: %dx", n);
      host_osd_push(msg, 900);
    }
    // The period is divided by the speed: 20 ms at 4x waits for a 5 ms frame. Unlimited speed
    // takes the other branch and does not wait, and an unknown period skips the wait.
    if (g_frame_period_ms > 0) {
      frame_pace_wait(g_frame_period_ms / n);
      latency_ring_mark(1);
    }
  }
  s.turbo_was_down = 1;
  ++g_frame_diag_counters.ff_frames;
  // With a stride of 4 the counter runs 1, 2, 3, 0, so three frames are skipped and the fourth is
  // presented. A stride of 1 presents every frame.
  s.turbo_skip = (s.turbo_skip + 1) % fast_forward_stride(n);
  return s.turbo_skip != 0 ? FastForwardStep::kSkip : FastForwardStep::kPresent;
}

// Only the skip position is reset; the latch and the button history carry over.
void host_events_session_reset() { s.turbo_skip = 0; }

// Lets other code record the chord as already held, so that the press which was handled elsewhere
// does not open the menu on the next poll.
void host_events_note_menu_chord(int held) { s.runtime_menu_chord_was = held ? 1 : 0; }
