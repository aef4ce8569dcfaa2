// frontend/video/frame/pause_loops.cpp — the host pause loops.
#include "frontend/video/frame/pause_loops.h"

#include <SDL2/SDL.h>

#include "diag/crash/crash_handlers.h"
#include "diag/freeze/freeze_heartbeat.h"
#include "diag/trace/starvation_ring.h"
#include "frontend/exit/run_exit.h"
#include "frontend/video/display/window_objects.h"
#include "gpu/gpu.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/fallback_menu.h"
#include "frontend/menu/host_overlay.h"
#include "frontend/menu/pause_service.h"
#include "frontend/session_globals.h"
#include "frontend/video/frame/frame_input.h"
#include "frontend/video/frame/host_frame.h"
#include "frontend/video/frame/host_events.h"
#include "frontend/video/osd/host_osd.h"
#include "frontend/video/present/sw_present.h"
#include "frontend/video/resolution/dynamic_resolution.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/video/frame/slot_menu.h"
#include "frontend/renderer_host/renderer_host.h"
#include "input/binds/host_keymap.h"
#include "input/binds/psx_keybinds.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/host_devices.h"
#include "input/input_session.h"
#include "input/mouse/local_mouse.h"
#include "input/pad/pad_sample.h"
#include "mods/mod_netplay.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/psx_savestate_menu.h"
#include "state/savestate/savestate.h"

namespace {
// With 8 ms of sleep a pass, a windowed loop polls input at most about 125 times a second.
constexpr uint32_t kPauseSleepMs = 8;
constexpr uint32_t kHeadlessSleepMs = 1;
constexpr uint32_t kGuardMinMs = 90;
constexpr uint32_t kGuardMaxMs = 700;
// Stick deflection that counts as a direction in the menus (of 32,767).
constexpr int kStickNav = 16000;
// Active-low pad word bits the rewind browser reads.
constexpr int kPadSelect = 0, kPadR3 = 2, kPadRight = 5, kPadLeft = 7, kPadCircle = 13, kPadCross = 14;

// Filled by position, so the order must match SlotMenuHost. The save and load entries have the
// same signature, so a swapped pair would compile and act the wrong way round.
const SlotMenuHost kSlotMenuHost = {
    savestate_title_blocked,
    psx_mod_netplay_savestates_supported,
    [] { return int(psx_netplay_active()); },
    psx_netplay_is_host,
    psx_netplay_request_save,
    psx_netplay_request_load,
    savestate_request_save,
    savestate_request_load,
    savestate_slot_exists,
    host_osd_push,
    [] {
      // The mouse policy and the input guard are reset here as well as in leave_loop, because a
      // load can be submitted without the slot menu loop running.
      psx_local_mouse_reset();
      arm_input_guard();
    },
    psx_savestate_menu_set_state,
};

// Each loop calls this before its first pass and reaches leave_loop after its last. A return
// between the two would leave the heartbeat marked as paused while the game runs.
void enter_loop() {
  psx_local_mouse_begin(sdl_window, false);
  psx_local_mouse_reset();
  freeze_heartbeat_set_paused(1);
}

// The guard is armed as the loop ends, so its times count from here and not from the press that
// closed the menu.
void leave_loop() {
  freeze_heartbeat_set_paused(0);
  psx_local_mouse_reset();
  arm_input_guard();
}

// Leaving a loop that held the whole game (sound paused, the picture
// frozen): the game picks up its sound, pacing and resolution afresh.
void leave_held_game() {
  // Undoes the audio pause made by host_pause_loop and runtime_menu_host_loop. The rewind and slot
  // menu loops do not pause the device themselves, so they call leave_loop directly.
  psx_sdl_audio_set_paused(g_audio.device, 0);
  present_session_reset();
  dynres_note_savestate_load();
  audio_request_resync();
  leave_loop();
}

// Ends a full pass of each loop. A path that goes round again without it would spin at full speed
// and leave the watchdog unfed.
void pace(bool headless) {
  starvation_watchdog_heartbeat();
  SDL_Delay(headless ? kHeadlessSleepMs : kPauseSleepMs);
}

// Quit and gamepad events, which every loop handles alike; true when the
// event was one of them.
bool common_event(const SDL_Event &ev) {
  switch (ev.type) {
    case SDL_QUIT:
      psx_crash_trace_set_exit_origin("sdl_window_close");
      // There is no break because this call ends the process, so control does not run on into the
      // next case. The exit origin has to be set before it.
      end_run_for_window_close();
    case SDL_CONTROLLERDEVICEADDED:
      refresh_player_devices();
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      // For a removal SDL gives the joystick instance id, not a device index, so it is compared
      // with joystick_id. The player is closed before the refresh, so that the refresh works from
      // the devices still attached.
      if (g_players[0].gamepad && ev.cdevice.which == g_players[0].joystick_id) close_player(&g_players[0]);
      refresh_player_devices();
      return true;
    default:
      return false;
  }
}

// The held picture again, with the overlays the presenters draw on top.
void present_paused_frame() {
  psx_rewind_present_tick(SDL_GetTicks());
  if (g_session.gl_active) {
    // The renderer is asked to show its last picture again, and a blank one is presented only when
    // it reports that it could not.
    gl_host().set_interpolation_suspended(1);
    if (!gl_host().present_hold_last()) gl_host().present_blank();
  } else if (g_session.vk_active) {
    vk_host().present_blank();
  } else {
    rewind_pause_present();
  }
}

// SDL axes run from -32768 to 32767, so a direction needs a little under half deflection. The
// comparison is strict: exactly -16000 still counts as centred.
bool axis_left(SDL_GameController *pad) {
  return SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) < -kStickNav;
}
bool axis_right(SDL_GameController *pad) {
  return SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX) > kStickNav;
}
bool button(SDL_GameController *pad, SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0; }
}  // namespace

void arm_input_guard() {
  // Both limits come from one clock reading: at 1000 ms they become 1090 and 1700. Arming again
  // overwrites them, so the latest call decides.
  const uint32_t now = SDL_GetTicks();
  g_savestate_input_guard_min_until = now + kGuardMinMs;
  g_savestate_input_guard_max_until = now + kGuardMaxMs;
}

void host_pause_loop() {
  const bool headless = g_frontend.headless != 0;
  // A present the netplay safe point deferred belongs to the frame before
  // the pause: the paused picture replaces it.
  gpu_vblank_clear_deferred_present();
  enter_loop();
  psx_sdl_audio_set_paused(g_audio.device, 1);
  // The depth is read once a pass, so every nested pause must be released before the loop ends. A
  // release during a pass takes effect after that pass has presented and slept.
  while (psx_host_pause_depth() > 0) {
    if (!headless) {
      SDL_Event ev;
      while (SDL_PollEvent(&ev)) {
        // An event taken by the mouse policy or an input sink goes no further. The result of
        // common_event is ignored because nothing else here handles events.
        if (psx_local_mouse_event(ev) || psx_host_input_sink_dispatch(&ev)) continue;
        common_event(ev);
      }
    }
    host_pause_service();
    if (!headless) present_paused_frame();
    pace(headless);
  }
  leave_held_game();
}

// Combines the keyboard, player 1's mapped pad word and the physical gamepad with OR, so any one
// of them can navigate. It passes on what is held now, not new presses, together with the time.
void rewind_poll_nav(uint32_t now_ms) {
  int left = 0, right = 0, accept = 0, cancel = 0;
  const uint8_t *keys = SDL_GetKeyboardState(nullptr);
  if (keys) {
    left = keys[SDL_SCANCODE_LEFT];
    right = keys[SDL_SCANCODE_RIGHT];
    accept = keys[SDL_SCANCODE_RETURN] || keys[SDL_SCANCODE_SPACE];
    cancel = keys[SDL_SCANCODE_ESCAPE] || keys[SDL_SCANCODE_BACKSPACE];
  }
  const PlayerInput &p1 = g_players[0];
  int word = -1;  // active low; -1: nothing held
  if (p1.source == kPsxInputSourceKeyboard && keys) {
    word = psx_keybinds_pad_word(keys, 1);
  } else if (p1.source == kPsxInputSourceGamepad && p1.gamepad) {
    word = controller_pad_buttons(controller_map_for(p1), p1.gamepad, false, p1.deadzone, g_p1_claimed_buttons);
  }
  // A clear bit means pressed. With word 0xFF7F only bit 7 is clear, so held(kPadLeft) is true.
  // The default -1 has every bit set, so each test gives false.
  const auto held = [word](int bit) { return ((word >> bit) & 1) == 0; };
  left |= held(kPadLeft);
  right |= held(kPadRight);
  accept |= held(kPadCross);
  cancel |= held(kPadSelect) || held(kPadR3) || held(kPadCircle);
  // These are fixed physical buttons, read without the player's button mapping, so a remapped pad
  // can still steer and leave the browser.
  if (SDL_GameController *pad = player1_gamepad()) {
    left |= button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || axis_left(pad);
    right |= button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || axis_right(pad);
    accept |= button(pad, SDL_CONTROLLER_BUTTON_A);
    cancel |= button(pad, SDL_CONTROLLER_BUTTON_B) || button(pad, SDL_CONTROLLER_BUTTON_BACK) ||
              button(pad, SDL_CONTROLLER_BUTTON_RIGHTSTICK);
  }
  psx_rewind_nav_held(left, right, accept, cancel, now_ms);
}

void rewind_host_pause_loop() {
  const bool headless = g_frontend.headless != 0;
  // The guest stands still in the loop and no pass updates the motors, so they are stopped on
  // entry.
  frame_rumble_stop();
  enter_loop();
  while (psx_rewind_is_open()) {
    if (headless) {
      // Headless passes poll no SDL events and present nothing, but navigation is still handed
      // over, so held input can act on the browser.
      rewind_poll_nav(SDL_GetTicks());
      pace(true);
      continue;
    }
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      if (psx_local_mouse_event(ev) || common_event(ev)) continue;
      // The rewind hotkey closes the browser from inside the loop. Key repeats are ignored, so
      // holding it toggles once instead of on every repeat.
      if (ev.type == SDL_KEYDOWN && !ev.key.repeat &&
          host_keymap_match_event(kKeyRewind, ev.key.keysym.sym, ev.key.keysym.scancode, ev.key.keysym.mod))
        psx_rewind_toggle();
    }
    rewind_poll_nav(SDL_GetTicks());
    present_paused_frame();
    pace(false);
  }
  leave_loop();
}

namespace {
// Player 1's pad buttons the fallback menu reads, as held in one pass.
struct MenuPad {
  bool chord;  // Back with the left stick pressed: closes the menu
  // Here back is the B button; the controller's own Back button is read only as part of chord.
  // sample_menu_pad fills the struct by position, so the field order matters.
  bool back, up, down, left, right, accept;
};

MenuPad sample_menu_pad() {
  SDL_GameController *pad = player1_gamepad();
  // No gamepad reads as everything released. A pad that comes back with a button held therefore
  // counts as a new press.
  if (!pad) return {};
  return {button(pad, SDL_CONTROLLER_BUTTON_BACK) && button(pad, SDL_CONTROLLER_BUTTON_LEFTSTICK),
          button(pad, SDL_CONTROLLER_BUTTON_B),
          button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP),
          button(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
          button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
          button(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
          button(pad, SDL_CONTROLLER_BUTTON_A)};
}

// The fallback menu's input code of a key, or -1.
int menu_key_code(SDL_Keycode key) {
  // Codes 1 to 6 are back, up, down, left, right and accept. The kButtons table in
  // fallback_menu_pad sends the same numbers, so the two must change together.
  switch (key) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE: return 1;
    case SDLK_UP: return 2;
    case SDLK_DOWN: return 3;
    case SDLK_LEFT: return 4;
    case SDLK_RIGHT: return 5;
    case SDLK_RETURN:
    case SDLK_SPACE: return 6;
    default: return -1;
  }
}

void fallback_menu_events() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    // The menu is closed first because common_event does not return from a quit.
    if (ev.type == SDL_QUIT) psx_runtime_menu_close();
    if (common_event(ev) || ev.type != SDL_KEYDOWN) continue;
    const SDL_Keysym &k = ev.key.keysym;
    // Tested before the menu codes, so a launcher hotkey bound to an arrow key closes the menu
    // instead of moving in it.
    if (!ev.key.repeat && host_keymap_match_event(kKeyOpenLauncher, k.sym, k.scancode, k.mod)) {
      psx_runtime_menu_close();
      continue;
    }
    const int code = menu_key_code(k.sym);
    // Unlike the hotkey, key repeats are passed on, marked as such, and the menu decides what to
    // do with them.
    if (code >= 0) psx_runtime_menu_input(code, ev.key.repeat);
  }
}

// A button acts once per press: held now and not in the previous pass.
void fallback_menu_pad(MenuPad &was) {
  const MenuPad now = sample_menu_pad();
  if (now.chord && !was.chord) psx_runtime_menu_close();
  const struct {
    bool now, was;
    int code;
  } kButtons[] = {{now.back, was.back, 1},  {now.up, was.up, 2},       {now.down, was.down, 3},
                  {now.left, was.left, 4},  {now.right, was.right, 5}, {now.accept, was.accept, 6}};
  // The open test is made again for each button, because the chord or an earlier button may have
  // closed the menu. Later presses in the same pass are then dropped, though still remembered in
  // was.
  for (const auto &b : kButtons)
    if (psx_runtime_menu_is_open() && b.now && !b.was) psx_runtime_menu_input(b.code, 0);
  was = now;
}
}  // namespace

void runtime_menu_host_loop() {
  const bool headless = g_frontend.headless != 0;
  // A headless run with OpenGL enabled still presents the paused picture, although it polls no
  // window events and uses the short sleep.
  const bool presents = !headless || g_frontend.headless_opengl != 0;
  gpu_vblank_clear_deferred_present();  // as for the host pause loop
  enter_loop();
  psx_sdl_audio_set_paused(g_audio.device, 1);
  // Buttons already held when the menu opened do not act.
  MenuPad was = sample_menu_pad();
  while (psx_runtime_menu_is_open()) {
    if (!headless) fallback_menu_events();
    fallback_menu_pad(was);
    if (presents) present_paused_frame();
    pace(headless);
  }
  // A chord still held must not open the menu again at the next frame.
  host_events_note_menu_chord(sample_menu_pad().chord);
  leave_held_game();
}

bool savestate_menu_is_open() { return slot_menu_state().open != 0; }

void savestate_menu_toggle_from_key(int32_t keycode, int open) { slot_menu_toggle(kSlotMenuHost, keycode, open); }

int savestate_menu_submit(int save) { return slot_menu_submit(kSlotMenuHost, save); }

void savestate_menu_host_pause_loop() {
  frame_rumble_stop();
  enter_loop();
  while (savestate_menu_is_open()) {
    SDL_Event ev;
    // The menu is tested before each poll because a key can close it. Events behind that key then
    // stay in SDL's queue instead of being swallowed here.
    while (savestate_menu_is_open() && SDL_PollEvent(&ev)) {
      if (psx_local_mouse_event(ev) || common_event(ev)) continue;
      // The reference is bound for any event type, but it is read only in the two keyboard
      // branches, where the key member is valid.
      const SDL_Keysym &k = ev.key.keysym;
      if (ev.type == SDL_KEYUP) {
        slot_menu_key_up(k.sym);
      } else if (ev.type == SDL_KEYDOWN) {
        // The match is passed along rather than acted on, since slot_menu_key_down looks at slot
        // keys first: a hotkey bound to the 1 key picks slot 0 and does not close the menu.
        const bool hotkey = host_keymap_match_event(kKeySaveStateMenu, k.sym, k.scancode, k.mod) != 0;
        slot_menu_key_down(kSlotMenuHost, k.sym, k.mod, ev.key.repeat, hotkey);
      }
    }
    // slot_menu_pad_poll submits load and save presses without checking that the menu is open, so
    // it must not run once a key has closed it.
    if (!savestate_menu_is_open()) break;
    SlotMenuPad pad{};
    if (SDL_GameController *gc = player1_gamepad()) {
      pad.present = true;
      // The slots form one line, so left and up both step back and right and down both step
      // forward. Of the stick, only the horizontal axis counts.
      pad.prev = button(gc, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || button(gc, SDL_CONTROLLER_BUTTON_DPAD_UP) ||
                 axis_left(gc);
      pad.next = button(gc, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || button(gc, SDL_CONTROLLER_BUTTON_DPAD_DOWN) ||
                 axis_right(gc);
      pad.load = button(gc, SDL_CONTROLLER_BUTTON_A);
      pad.save = button(gc, SDL_CONTROLLER_BUTTON_X);
      pad.cancel = button(gc, SDL_CONTROLLER_BUTTON_B);
      // A setting of 0 means no shortcut is configured, and the lookup is then skipped.
      pad.toggle = g_settings.hotkey_pad_save_state_menu != 0 &&
                   hotkey_shortcut_down(1, g_settings.hotkey_pad_save_state_menu);
    }
    slot_menu_pad_poll(kSlotMenuHost, pad, SDL_GetTicks());
    // The poll may have closed the menu. Leaving now avoids one more paused picture and another
    // sleep.
    if (!savestate_menu_is_open()) break;
    present_paused_frame();
    pace(false);
  }
  leave_loop();
}
