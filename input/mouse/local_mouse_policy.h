// input/mouse/local_mouse_policy.h — the local mouse as a state machine free of
// SDL: a mod's PSXModMousePolicy installed, the capture of the host mouse
// started by a left click and ended by its release, Escape, a lost focus or a
// stall, mouse events time-checked and forwarded to the mod, and the mod's
// right stick taken once per pad sample. input/mouse/local_mouse.cpp binds it to
// SDL; one policy serves player 1.
//
// Times are nanoseconds of the host's tick clock, the same clock as the
// events' stamps. The epoch makes anything stamped before the last cancel,
// suspension or time gap stale, so events queued across those never reach
// the mod. Every way out of a capture sends the mod a cancel event (kind 0).
// Main thread only.
//
// input/mouse/ holds this policy and its SDL binding; the mouse reaches the
// game only through the pad sample (input/pad/).
#pragma once

#include <cstdint>

#include "input/mod_input_api.h"

// The conditions under which gameplay may use the mouse; every field must
// be 0 for the mouse to be live (player is 0-based: only player 0 can be).
struct PadExtLiveState {
  uint32_t player;
  uint32_t headless;
  uint32_t netplay_active;
  uint32_t netplay_resimulating;
  uint32_t selfcheck_input_locked;
  uint32_t selfcheck_resim_active;
  uint32_t render_pass_active;
  uint32_t savestate_menu_open;
  uint32_t rewind_open;
  uint32_t savestate_input_guard;
  uint32_t host_ui_capture;
};
// 1 when every field is 0; 0 otherwise and for null.
extern "C" int pad_ext_live(const PadExtLiveState *state);

namespace qv::input::mouse {

// 1..5 the mouse buttons (left, middle, right, two side buttons), then the
// Escape and left Alt keys.
enum class MouseControl : uint8_t { kNone = 0, kLeft = 1, kMiddle, kRight, kSide1, kSide2, kEscape, kLeftAlt };

// What the host tells the policy at each update.
struct LocalMouseHost {
  uint16_t pad_buttons = 0xFFFF;  // active low
  bool live = false;               // gameplay may use the mouse
  bool focused = false;            // the game window has focus, not hidden nor minimised
  bool pad_present = false;
  bool pad_analog = false;         // pad type not digital
  bool right_stick_moved = false;  // the sampled right stick is off centre
  bool start_pressed = false;
  bool hold_bound = false;  // the hold control drives a pad input in player 1's keyboard binds
};

// How the policy acts on the host: capture (relative mouse mode) on or off,
// marking a consumed control so it presses no pad input, and an on-screen
// notice. The host input's own is kHostInterface (input/mouse/local_mouse.cpp),
// given to the policy when it is made; tests give theirs.
struct LocalMouseHostInterface {
  void *context;
  bool (*capture)(void *context, bool on);
  void (*suppress)(void *context, MouseControl control);
  void (*notice)(void *context, const char *text);
};

class LocalMousePolicy {
 public:
  static constexpr uint64_t kStaleNs = 250'000'000;  // events and updates older than this are stale

  explicit LocalMousePolicy(const LocalMouseHostInterface &host) : io_(host) {}

  // Refused (false) while one is installed, for null, a wrong size, a hold
  // above 2 or a missing callback.
  bool install(const PSXModMousePolicy *policy);
  // Ends any capture and forgets the policy, the host state and the options.
  void clear();
  void reset() { cancel(); }
  // Both false without an installed policy; a change ends any capture.
  bool persistent_capture(bool on);
  bool capture_across_transitions(bool on);

  void update(uint64_t now, const LocalMouseHost &host);
  // A mouse button or key at event time t; true when the host must not act
  // on it.
  bool control(uint64_t t, uint64_t now, MouseControl c, bool down, bool repeat);
  void motion(uint64_t t, uint64_t now, double dx, double dy);
  // The mod's right stick (once per pad sample, while captured).
  void sample(uint64_t now, uint8_t &rx, uint8_t &ry);
  // A left release the host missed (the button is up but was seen down).
  void sync_left(uint64_t now, bool left_down_now);

  MouseControl hold_control() const;
  bool installed() const { return policy_.event != nullptr; }
  bool captured() const { return captured_; }
  bool suspended() const { return suspended_; }
  uint64_t epoch() const { return epoch_; }

 private:
  bool both_options() const { return persistent_ && across_; }
  bool basic() const;
  bool allowed() const;
  bool capture_allowed() const { return !captured_ && allowed(); }
  void cancel() { cancel_at(now_); }
  void cancel_at(uint64_t epoch);
  void suspend();
  bool fresh(uint64_t t, uint64_t now) const;
  bool valid_time(uint64_t t, uint64_t now);
  void dispatch(uint32_t kind, uint64_t t, double dx = 0, double dy = 0);
  void release_pending_hold(uint64_t stamp);
  bool left_control(uint64_t t, uint64_t now, bool down, bool repeat);
  void hold_control_event(uint64_t t, uint64_t now, bool down, bool repeat);

  LocalMouseHostInterface io_;
  PSXModMousePolicy policy_{};
  LocalMouseHost host_{};
  uint64_t now_ = 0;
  uint64_t last_event_ = 0;
  uint64_t epoch_ = 0;
  bool has_time_ = false, has_last_event_ = false;
  bool captured_ = false, suspended_ = false;
  bool hold_held_ = false, hold_blocked_ = false, hold_pending_ = false;
  bool left_down_ = false, capture_click_ = false;
  bool hold_notice_shown_ = false, capture_notice_shown_ = false;
  bool persistent_ = false, across_ = false;
};

}  // namespace qv::input::mouse
