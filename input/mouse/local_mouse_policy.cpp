// input/mouse/local_mouse_policy.cpp — see local_mouse_policy.h.
#include "input/mouse/local_mouse_policy.h"

#include <algorithm>
#include <cmath>

extern "C" int pad_ext_live(const PadExtLiveState *s) {
  if (!s) return 0;
  // The flags are ored together, so one nonzero field is enough to answer 0; player 1 fails just
  // as an open menu does.
  const uint32_t any = s->player | s->headless | s->netplay_active | s->netplay_resimulating |
                       s->selfcheck_input_locked | s->selfcheck_resim_active | s->render_pass_active |
                       s->savestate_menu_open | s->rewind_open | s->savestate_input_guard | s->host_ui_capture;
  return any == 0 ? 1 : 0;
}

namespace qv::input::mouse {
namespace {

constexpr uint32_t kEventSize = sizeof(PSXModMouseEvent);
constexpr uint32_t kPolicySize = sizeof(PSXModMousePolicy);
constexpr uint32_t kSampleSize = sizeof(PSXModMouseSample);
// install() compares struct_size exactly, so a layout change would refuse existing plugins. The
// policy's 32 bytes are two 4-byte fields and three 8-byte pointers.
static_assert(kEventSize == 32 && kPolicySize == 32 && kSampleSize == 16, "the mod API's record sizes");

enum : uint32_t { kEventCancel = 0, kEventCapture = 1, kEventMotion = 2, kEventHoldDown = 3, kEventHoldUp = 4 };

constexpr double kMotionLimit = 1e9;  // a relative motion beyond this is garbage, not a hand
constexpr const char *kHoldNotice = "Mouse hold disabled: control is bound to P1";
constexpr const char *kCaptureNotice = "Mouse capture failed; native controls remain active";

}  // namespace

bool LocalMousePolicy::install(const PSXModMousePolicy *p) {
  // Requiring all three callbacks here lets allowed() and sample() call them without null checks.
  if (installed() || !p || p->struct_size != kPolicySize || p->hold > 2 || !p->gate || !p->event || !p->sample)
    return false;
  policy_ = *p;
  // Runs after the copy, so the new policy's callbacks are already in place.
  cancel();
  return true;
}

void LocalMousePolicy::clear() {
  // Must precede the assignment, which wipes the capture flag and the callbacks; only io_ is
  // carried over.
  cancel();
  *this = LocalMousePolicy(io_);
}

bool LocalMousePolicy::persistent_capture(bool on) {
  if (!installed()) return false;
  // left_control() reads persistent_ at the button's release, so a change in mid-capture would
  // alter how that press ends.
  cancel();
  persistent_ = on;
  return true;
}

bool LocalMousePolicy::capture_across_transitions(bool on) {
  if (!installed()) return false;
  cancel();
  across_ = on;
  return true;
}

MouseControl LocalMousePolicy::hold_control() const {
  if (policy_.hold == 1) return MouseControl::kRight;
  if (policy_.hold == 2) return MouseControl::kLeftAlt;
  return MouseControl::kNone;
}

// Splits the conditions in two: with both options on, losing one of these ends a capture, while
// failing only allowed() suspends it.
bool LocalMousePolicy::basic() const {
  return installed() && host_.live && host_.focused && host_.pad_present && host_.pad_analog &&
         !host_.right_stick_moved;
}

bool LocalMousePolicy::allowed() const {
  // basic() goes first because it proves a policy is installed before gate is called.
  return basic() && !host_.start_pressed && policy_.gate(host_.pad_buttons) != 0;
}

void LocalMousePolicy::dispatch(uint32_t kind, uint64_t t, double dx, double dy) {
  // A cancel can arrive with no policy installed, as in clear().
  if (!policy_.event) return;
  const PSXModMouseEvent e{kEventSize, kind, t, dx, dy};
  policy_.event(&e);
}

void LocalMousePolicy::cancel_at(uint64_t epoch) {
  if (captured_) io_.capture(io_.context, false);
  suspended_ = hold_pending_ = has_last_event_ = captured_ = false;
  epoch_ = epoch;
  // A hold still pressed now stays blocked until its release, so it cannot carry over into the
  // next capture.
  hold_blocked_ = hold_held_;
  // Sent even when nothing was captured, so a plugin must accept repeated cancels.
  dispatch(kEventCancel, 0);
}

// Leaves captured_ and the host's capture alone. The epoch moves on every call, but the plugin
// gets one cancel per suspension.
void LocalMousePolicy::suspend() {
  epoch_ = now_;
  has_last_event_ = hold_pending_ = false;
  hold_blocked_ = hold_held_;
  if (!suspended_) dispatch(kEventCancel, 0);
  suspended_ = true;
}

// Stamped no later than now, not before the epoch, at most 250 ms old and
// not older than the last event.
bool LocalMousePolicy::fresh(uint64_t t, uint64_t now) const {
  // With now at 1000 ms and the epoch at 900, a stamp of 950 passes, 880 is too early and 1001 is
  // in the future. Testing t <= now first keeps the unsigned subtraction from wrapping.
  return t <= now && t >= epoch_ && now - t <= kStaleNs && (!has_last_event_ || t >= last_event_);
}

bool LocalMousePolicy::valid_time(uint64_t t, uint64_t now) {
  if (!fresh(t, now)) {
    // A bad stamp ends the capture rather than just losing the event.
    cancel();
    return false;
  }
  last_event_ = t;
  has_last_event_ = true;
  return true;
}

void LocalMousePolicy::release_pending_hold(uint64_t stamp) {
  hold_pending_ = false;
  dispatch(kEventHoldUp, 0);
  has_last_event_ = true;
  // The plugin sees time 0, but the real stamp still raises the floor for later events, and max
  // keeps it from moving back.
  last_event_ = std::max(last_event_, stamp);
}

void LocalMousePolicy::update(uint64_t now, const LocalMouseHost &host) {
  host_ = host;
  // Must be worked out before now_ is overwritten. Updates at 1000 and 1300 ms make a gap; the
  // first update never does.
  const bool gap = has_time_ && (now < now_ || now - now_ > kStaleNs);
  now_ = now;
  has_time_ = true;
  if (gap) {
    // A stall or a clock step: queued events are stale. With both options a
    // capture that may still act survives it, suspended.
    if (both_options() && captured_ && basic()) suspend();
    else cancel();
  } else if (both_options() && captured_) {
    if (!basic()) {
      cancel();
    } else if (!allowed()) {
      suspend();
    } else if (suspended_) {
      // On resuming, the epoch jumps to now so that events stamped during the suspension are not
      // acted on.
      epoch_ = now_;
      has_last_event_ = false;
      suspended_ = false;
    }
  } else if (!allowed()) {
    cancel();
  }

  if (!host_.hold_bound) {
    // Re-arms the notice, so it shows once for each time the control becomes bound.
    hold_notice_shown_ = false;
    return;
  }
  if (!hold_notice_shown_) {
    io_.notice(io_.context, kHoldNotice);
    hold_notice_shown_ = true;
  }
  if (captured_ && !hold_blocked_) {
    hold_blocked_ = true;
    // The plugin was told the hold is down, so it must get the matching release.
    if (hold_pending_) release_pending_hold(now_);
  }
}

bool LocalMousePolicy::left_control(uint64_t t, uint64_t now, bool down, bool repeat) {
  if (down) {
    // Presses are tracked even when refused, so a button held since then cannot start a capture
    // until it is released and pressed again.
    const bool was_down = left_down_;
    left_down_ = true;
    if (repeat || was_down) return false;
    if (!capture_allowed() || !valid_time(t, now)) return false;
    // Comes before the capture attempt: the click is consumed even if that attempt fails.
    io_.suppress(io_.context, MouseControl::kLeft);
    capture_click_ = true;
    if (io_.capture(io_.context, true)) {
      captured_ = true;
      hold_blocked_ = hold_held_;
      dispatch(kEventCapture, t);
      return true;
    }
    // captured_ is still false here, so cancel_at() would not ask the host to let go.
    io_.capture(io_.context, false);
    cancel();
    if (!capture_notice_shown_) {
      io_.notice(io_.context, kCaptureNotice);
      capture_notice_shown_ = true;
    }
    return true;
  }

  left_down_ = false;
  const bool consumed = capture_click_;  // the release of the click that started the capture
  capture_click_ = false;
  if (captured_ && !persistent_) {
    // The release ends the capture; when it is a fresh event of a live
    // update, what was queued before it is what becomes stale. A release
    // the host missed (t = 0) drops only the epoch.
    const bool update_fresh = !has_time_ || (now >= now_ && now - now_ <= kStaleNs);
    const bool release_fresh = t == 0 ? update_fresh : allowed() && fresh(t, now) && update_fresh;
    // A fresh release stamped 980 and handled at 1000 sets the epoch to 980, so a new click at 990
    // still counts.
    cancel_at(release_fresh ? t : now_);
  } else if (captured_) {
    if (allowed() || (across_ && basic())) {
      // With across_, a release from before the epoch is skipped, since valid_time() would end the
      // capture over it.
      if (t != 0 && (!across_ || t >= epoch_)) valid_time(t, now);
    } else {
      cancel();
    }
  } else if (consumed) {
    cancel();  // the click whose capture failed
  }
  return consumed;
}

void LocalMousePolicy::hold_control_event(uint64_t t, uint64_t now, bool down, bool repeat) {
  if (down) {
    const bool first = !hold_held_ && !repeat;
    // Recorded even without a capture, so a control already down when one starts is not taken for
    // a first press.
    hold_held_ = true;
    if (captured_ && allowed() && first && !host_.hold_bound && !hold_blocked_ && valid_time(t, now)) {
      hold_pending_ = true;
      dispatch(kEventHoldDown, t);
    }
    return;
  }
  hold_held_ = hold_blocked_ = false;
  // A future or stale stamp, including the 0 of a missed release, is replaced by now_.
  if (captured_ && hold_pending_) release_pending_hold(t > now || now - t > kStaleNs ? now_ : t);
}

bool LocalMousePolicy::control(uint64_t t, uint64_t now, MouseControl c, bool down, bool repeat) {
  if (c == MouseControl::kNone) return false;
  if (c == MouseControl::kLeft) return left_control(t, now, down, repeat);
  if (c == hold_control()) {
    hold_control_event(t, now, down, repeat);
    return false;
  }
  // Escape is consumed only while captured; otherwise it passes through.
  if (c == MouseControl::kEscape && down && captured_) {
    io_.suppress(io_.context, MouseControl::kEscape);
    cancel();
    return true;
  }
  return false;
}

void LocalMousePolicy::motion(uint64_t t, uint64_t now, double dx, double dy) {
  if (!captured_) return;
  if (!allowed()) {
    if (both_options() && basic()) suspend();
    else cancel();
    return;
  }
  // Must come before the fresh() test, which would end the capture over such an event.
  if (across_ && t < epoch_) return;  // queued before a suspension: dropped quietly
  const bool sane = std::isfinite(dx) && std::isfinite(dy) && std::fabs(dx) <= kMotionLimit &&
                    std::fabs(dy) <= kMotionLimit;
  if (!sane || !fresh(t, now)) {
    cancel();
    return;
  }
  last_event_ = t;
  has_last_event_ = true;
  // Zero motion still advances the last stamp but is not reported.
  if (dx != 0 || dy != 0) dispatch(kEventMotion, t, dx, dy);
}

void LocalMousePolicy::sample(uint64_t now, uint8_t &rx, uint8_t &ry) {
  if (!captured_) return;
  if (!allowed()) {
    if (both_options() && basic()) suspend();
    else cancel();
    return;
  }
  // Preset to inactive and centred, so a callback that writes nothing leaves the pad's stick as it
  // was.
  PSXModMouseSample s{kSampleSize, 0, 0x80, 0x80};
  policy_.sample(now, &s);
  // The range check precedes the narrowing below, where 256 would turn into 0.
  if (s.struct_size != kSampleSize || s.active > 1 || s.x > 255 || s.y > 255) {
    cancel();
    return;
  }
  if (s.active) {
    rx = static_cast<uint8_t>(s.x);
    ry = static_cast<uint8_t>(s.y);
  }
}

void LocalMousePolicy::sync_left(uint64_t now, bool left_down_now) {
  // Handles only a missed release; a button found down starts no capture. Time 0 marks the event
  // as synthetic.
  if (!left_down_now && left_down_) left_control(0, now, false, false);
}

}  // namespace qv::input::mouse
