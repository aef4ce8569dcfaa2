// input/mouse/local_mouse.cpp — the local mouse policy bound to SDL: window,
// mouse and key events of the game window feed it, relative mouse mode is
// its capture, the keyboard binds' suppression marks keep a consumed
// control from pressing a pad input, and notices go to the on-screen
// display. Also the mod API that installs a policy.
//
// SDL2 stands in for SDL3 here: relative mouse mode is process-wide
// (SDL_SetRelativeMouseMode) rather than per window, event stamps are
// millisecond ticks (widened to the nanosecond clock the policy counts in),
// and SDL2 reports no mouse removal, so only focus, hiding and minimising
// end a capture from the window's side.
#include "input/mouse/local_mouse.h"

#include <memory>

#include <SDL2/SDL.h>

#include "diag/log.h"
#include "input/binds/psx_keybinds.h"
#include "input/input_host_hooks.h"
#include "input/mod_input_api.h"
#include "input/mouse/local_mouse.h"
#include "input/mouse/local_mouse_policy.h"

namespace {

using qv::input::mouse::MouseControl;

constexpr int kPlayer = 1;  // the keyboard binds' player 1
constexpr int kEscapeCode = SDL_SCANCODE_ESCAPE;  // 41
constexpr int kLeftAltCode = SDL_SCANCODE_LALT;   // 226
constexpr int kMouseCodeBase = 512;               // + button 1..5
constexpr int kNoticeMs = 2000;
constexpr uint32_t kLastMouseId = 0xFFFFFFFDu;  // above: touch (and, on SDL3, pen) pretending to be a mouse
constexpr uint64_t kNsPerMs = 1'000'000;

struct Binding {
  std::unique_ptr<qv::input::mouse::LocalMousePolicy> policy;  // made by the first installation
  SDL_Window *window = nullptr;
  bool live = false;
  qv::input::mouse::LocalMouseHost host{};
};
Binding s;

int control_code(MouseControl c) {
  switch (c) {
    case MouseControl::kEscape: return kEscapeCode;
    case MouseControl::kLeftAlt: return kLeftAltCode;
    case MouseControl::kNone: return 0;
    default: return kMouseCodeBase + static_cast<int>(c);
  }
}

bool host_capture(void *, bool on) {
  if (!s.window) return !on;
  return SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0;
}
void host_suppress(void *, MouseControl c) { psx_keybinds_suppress_control(kPlayer, control_code(c)); }
void host_notice(void *, const char *text) { qv::input::host::osd_push(text, kNoticeMs); }

const qv::input::mouse::LocalMouseHostInterface kHostInterface{nullptr, host_capture, host_suppress, host_notice};

bool installed() { return s.policy && s.policy->installed(); }

uint64_t now_ns() { return SDL_GetTicks64() * kNsPerMs; }

// An event's 32-bit millisecond stamp on the 64-bit clock; a stamp a little
// ahead of now stays ahead (the policy refuses it) rather than wrapping.
uint64_t event_ns(uint32_t stamp_ms) {
  const uint64_t now_ms = SDL_GetTicks64();
  const int64_t behind = static_cast<int32_t>(static_cast<uint32_t>(now_ms) - stamp_ms);
  const int64_t t = static_cast<int64_t>(now_ms) - behind;
  return t > 0 ? static_cast<uint64_t>(t) * kNsPerMs : 0;
}

bool window_shown_with_focus() {
  if (!s.window || SDL_GetKeyboardFocus() != s.window) return false;
  return (SDL_GetWindowFlags(s.window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
}

bool hold_bound(MouseControl hold) {
  const int code = control_code(hold);
  if (code == 0) return false;
  for (int row = 0; row < PSX_KEYBIND_ROWS; ++row)
    if (psx_keybinds_get_button(kPlayer, row) == code || psx_keybinds_get_button_alt(kPlayer, row) == code)
      return true;
  return false;
}

// Refreshes what the binding knows of the host and updates the policy.
uint64_t update() {
  s.host.live = s.live;
  s.host.focused = window_shown_with_focus();
  s.host.hold_bound = hold_bound(s.policy->hold_control());
  const uint64_t now = now_ns();
  s.policy->update(now, s.host);
  return now;
}

bool in_game_window(uint32_t window_id) { return s.window && window_id == SDL_GetWindowID(s.window); }

// The control an event names (with its bind code), or none.
struct EventControl {
  MouseControl control = MouseControl::kNone;
  int code = 0;
  bool down = false;
  bool to_policy = false;  // the policy sees it
  bool repeat = false;
  uint32_t stamp = 0;
};

EventControl control_of(const SDL_Event &e) {
  EventControl c;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.button < 1 || e.button.button > 5) break;
      c.control = static_cast<MouseControl>(e.button.button);
      c.code = kMouseCodeBase + e.button.button;
      c.down = e.type == SDL_MOUSEBUTTONDOWN;
      c.to_policy = e.button.which <= kLastMouseId && (!c.down || in_game_window(e.button.windowID));
      c.stamp = e.button.timestamp;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      c.code = e.key.keysym.scancode;
      c.down = e.type == SDL_KEYDOWN;
      c.repeat = e.key.repeat != 0;
      c.stamp = e.key.timestamp;
      if (c.code == kEscapeCode) c.control = MouseControl::kEscape;
      else if (c.code == kLeftAltCode) c.control = MouseControl::kLeftAlt;
      c.to_policy = c.control != MouseControl::kNone && in_game_window(e.key.windowID);
      break;
    default:
      break;
  }
  return c;
}

// Whether the keyboard binds hold a suppression mark for the control; its
// release lifts the mark.
bool suppressed_then_release(const EventControl &c) {
  const bool suppressed = psx_keybinds_control_suppressed(kPlayer, c.code) != 0;
  if (!c.down) psx_keybinds_release_control(kPlayer, c.code);
  return suppressed;
}

}  // namespace

extern "C" {

void psx_local_mouse_begin(SDL_Window *window, bool live) {
  if (!installed()) return;
  if (s.window && window != s.window) s.policy->reset();
  s.window = window;
  s.live = live;
  const uint64_t now = update();
  const bool left_down = (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
  s.policy->sync_left(now, left_down);
  const MouseControl hold = s.policy->hold_control();
  bool held = true;
  if (hold == MouseControl::kRight) held = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
  else if (hold == MouseControl::kLeftAlt) held = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_LALT] != 0;
  if (!held) s.policy->control(0, now, hold, false, false);
}

void psx_local_mouse_reset(void) {
  if (!s.policy) return;
  s.policy->reset();
  s.host.pad_present = s.host.pad_analog = false;
}

void psx_local_mouse_clear(void) {
  if (s.policy) s.policy->clear();
  s.host = qv::input::mouse::LocalMouseHost{};
  s.window = nullptr;
  s.live = false;
}

bool psx_local_mouse_installed(void) { return installed(); }

int psx_mod_set_local_mouse_policy(const PSXModMousePolicy *policy) {
  if (!s.policy) s.policy = std::make_unique<qv::input::mouse::LocalMousePolicy>(kHostInterface);
  if (s.policy->install(policy)) return 1;
  psx_log("quorvalen: local mouse policy rejected (null/invalid, struct_size %u expected %u, or one is already "
          "registered)\n",
          policy ? policy->struct_size : 0u, static_cast<unsigned>(sizeof(PSXModMousePolicy)));
  return 0;
}

int psx_mod_set_local_mouse_persistent_capture(unsigned on) {
  return on <= 1 && s.policy && s.policy->persistent_capture(on != 0) ? 1 : 0;
}

int psx_mod_set_local_mouse_capture_across_transitions(unsigned on) {
  return on <= 1 && s.policy && s.policy->capture_across_transitions(on != 0) ? 1 : 0;
}

}  // extern "C"

bool psx_local_mouse_event(const SDL_Event &e) {
  const EventControl c = control_of(e);
  if (!installed()) return c.code != 0 && suppressed_then_release(c);

  const uint64_t now = update();
  bool consumed = false;
  if (e.type == SDL_WINDOWEVENT) {
    const uint8_t what = e.window.event;
    if (in_game_window(e.window.windowID) &&
        (what == SDL_WINDOWEVENT_HIDDEN || what == SDL_WINDOWEVENT_MINIMIZED || what == SDL_WINDOWEVENT_FOCUS_LOST))
      s.policy->reset();
  } else if (e.type == SDL_MOUSEMOTION) {
    if (in_game_window(e.motion.windowID) && e.motion.which <= kLastMouseId)
      s.policy->motion(event_ns(e.motion.timestamp), now, e.motion.xrel, e.motion.yrel);
  } else if (c.to_policy) {
    consumed = s.policy->control(event_ns(c.stamp), now, c.control, c.down, c.repeat);
  }
  if (c.code == 0) return consumed;
  return suppressed_then_release(c) || consumed;
}

void psx_local_mouse_pad(bool present, bool analog, uint16_t buttons, uint8_t &rx, uint8_t &ry) {
  if (!installed()) return;
  s.host.pad_present = present;
  s.host.pad_analog = analog;
  s.host.right_stick_moved = rx != 0x80 || ry != 0x80;
  s.host.pad_buttons = buttons;
  s.host.start_pressed = (buttons & 0x0008) == 0;
  const uint64_t now = update();
  s.policy->sample(now, rx, ry);
}
