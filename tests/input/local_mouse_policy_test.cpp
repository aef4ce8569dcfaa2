// tests/input/local_mouse_policy_test.cpp — the local mouse state machine on
// a recording host and a recording mod: installation, capture by a left
// click and its end by the release, Escape, focus loss or a stall, the two
// capture options, motion and hold events with their time checks, the mod's
// right stick, and when gameplay may use the mouse at all.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "input/mouse/local_mouse_policy.h"

namespace {

using qv::input::mouse::LocalMouseHost;
using qv::input::mouse::LocalMousePolicy;
using qv::input::mouse::MouseControl;

// Drives LocalMousePolicy on a nanosecond clock that the tests move by hand, so time limits can be
// hit to the millisecond. The host callbacks in kIo and the mod callbacks from mod_policy write to
// the globals g_io and g_mod, which the fixture resets before it installs a policy. A test calls
// tick to pass the host state to update, then sends controls, motion or samples and reads both
// recorders. Event kinds are compared as numbers: 0 comes when a capture is cancelled, 1 when it
// starts, 2 with motion, 3 and 4 when the hold control goes down and up.
constexpr uint64_t kMs = 1'000'000;

// What the host saw.
struct FakeIo {
  bool capture_ok = true;
  std::vector<bool> captures;  // each request, on or off
  std::vector<MouseControl> suppressed;
  std::vector<std::string> notices;
};
FakeIo g_io;

// What the mod saw and answers.
struct FakeMod {
  std::vector<PSXModMouseEvent> events;
  int gate = 1;
  uint32_t gate_buttons = 0;
  // Both axes lie off the rest value 0x80 and differ from each other, so a swapped or unwritten
  // axis shows up in the stick test.
  PSXModMouseSample answer{16, 1, 0x20, 0xE0};
};
FakeMod g_mod;

const qv::input::mouse::LocalMouseHostInterface kIo{
    nullptr,
    [](void *, bool on) {
      g_io.captures.push_back(on);
      return !on || g_io.capture_ok;
    },
    [](void *, MouseControl c) { g_io.suppressed.push_back(c); },
    [](void *, const char *text) { g_io.notices.push_back(text); },
};

PSXModMousePolicy mod_policy(uint32_t hold) {
  return PSXModMousePolicy{
      32, hold,
      [](uint32_t buttons) {
        g_mod.gate_buttons = buttons;
        return g_mod.gate;
      },
      [](const PSXModMouseEvent *e) { g_mod.events.push_back(*e); },
      [](uint64_t, PSXModMouseSample *s) {
        // Answers only a sample that arrives prepared: size 16, inactive and both axes at 0x80.
        // With other contents nothing is written and the stick checks fail.
        if (s->struct_size == 16 && s->active == 0 && s->x == 0x80 && s->y == 0x80) *s = g_mod.answer;
      }};
}

class MousePolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    g_io = FakeIo{};
    g_mod = FakeMod{};
    host.live = host.focused = host.pad_present = host.pad_analog = true;
    const PSXModMousePolicy p = mod_policy(1);
    // Installing sends a cancel event and the first update hands over the host state, so the
    // recorders are emptied only after both steps and a test counts from zero.
    ASSERT_TRUE(policy.install(&p));
    tick();
    g_mod.events.clear();
    g_io.captures.clear();
  }
  // Moves the clock before the update, so now equals the time of the last update when a test sends
  // its next event. The default of 16 ms lies far below the 250 ms beyond which a gap counts as a
  // stall.
  void tick(uint64_t ms = 16) {
    now += ms * kMs;
    policy.update(now, host);
  }
  // A time of 0 stands for the present, so a test passes t only for an event that happened before
  // now. The last argument marks a key repeat.
  bool left(bool down, uint64_t t = 0) { return policy.control(t ? t : now, now, MouseControl::kLeft, down, false); }
  // Empties the event and capture lists but not the suppressed one, which keeps the kLeft entry of
  // this click.
  void capture() {
    ASSERT_TRUE(left(true));
    ASSERT_TRUE(policy.captured());
    g_mod.events.clear();
    g_io.captures.clear();
  }
  std::vector<uint32_t> kinds() const {
    std::vector<uint32_t> out;
    for (const PSXModMouseEvent &e : g_mod.events) out.push_back(e.kind);
    return out;
  }

  LocalMousePolicy policy{kIo};
  LocalMouseHost host;
  // Starts well above zero so that an event 251 ms old can be stamped by subtraction without the
  // unsigned value wrapping.
  uint64_t now = 1000 * kMs;
};

TEST(MousePolicyInstall, RefusesBadRecordsAndASecondPolicy) {
  struct Case {
    const char *what;
    PSXModMousePolicy record;
  };
  PSXModMousePolicy sized = mod_policy(0), held = mod_policy(3), no_gate = mod_policy(0), no_event = mod_policy(0),
                    no_sample = mod_policy(0);
  sized.struct_size = 28;
  no_gate.gate = nullptr;
  no_event.event = nullptr;
  no_sample.sample = nullptr;
  const Case kCases[] = {{"a wrong size", sized},        {"hold above 2", held},
                         {"no gate", no_gate},           {"no event callback", no_event},
                         {"no sample callback", no_sample}};
  for (const Case &c : kCases) {
    LocalMousePolicy policy{kIo};
    EXPECT_FALSE(policy.install(&c.record)) << c.what;
    EXPECT_FALSE(policy.installed()) << c.what;
  }
  LocalMousePolicy policy{kIo};
  EXPECT_FALSE(policy.install(nullptr));
  EXPECT_FALSE(policy.persistent_capture(true)) << "options need a policy";
  g_mod = FakeMod{};
  const PSXModMousePolicy good = mod_policy(2);
  EXPECT_TRUE(policy.install(&good));
  EXPECT_EQ(g_mod.events.size(), 1u) << "installation starts with a cancel event";
  EXPECT_FALSE(policy.install(&good)) << "one policy at a time";
  EXPECT_EQ(policy.hold_control(), MouseControl::kLeftAlt);
  policy.clear();
  EXPECT_FALSE(policy.installed());
  EXPECT_TRUE(policy.install(&good)) << "a cleared policy takes a new one";
}

TEST_F(MousePolicy, ALeftClickCapturesOnlyWhenTheMouseMayAct) {
  struct Case {
    const char *what;
    void (*spoil)(LocalMouseHost &host);
  };
  // Pad buttons are active low: 0xFFF7 is 0xFFFF with the bit 0x0008 cleared, which means Start is
  // held.
  const Case kCases[] = {
      {"Start held", [](LocalMouseHost &h) { h.pad_buttons = 0xFFF7; }},
      {"gameplay not live", [](LocalMouseHost &h) { h.live = false; }},
      {"no focus", [](LocalMouseHost &h) { h.focused = false; }},
      {"no pad", [](LocalMouseHost &h) { h.pad_present = false; }},
      {"a digital pad", [](LocalMouseHost &h) { h.pad_analog = false; }},
      {"the right stick in use", [](LocalMouseHost &h) { h.right_stick_moved = true; }},
  };
  for (const Case &c : kCases) {
    LocalMouseHost spoilt = host;
    c.spoil(spoilt);
    spoilt.start_pressed = (spoilt.pad_buttons & 0x0008) == 0;
    now += 16 * kMs;
    // control takes no host state, so the spoilt one has to reach the policy through an update
    // before the click.
    policy.update(now, spoilt);
    EXPECT_FALSE(left(true)) << c.what;
    EXPECT_FALSE(policy.captured()) << c.what;
    left(false);
  }
  g_mod.gate = 0;
  tick();
  EXPECT_FALSE(left(true)) << "the mod's gate refuses";
  left(false);

  g_mod.gate = 1;
  tick();
  g_mod.events.clear();
  // The click is stamped 3 ms in the past to tell its own time from now: the event must carry t.
  const uint64_t t = now - 3 * kMs;
  EXPECT_TRUE(left(true, t)) << "the click is the game's no more";
  EXPECT_TRUE(policy.captured());
  EXPECT_EQ(g_io.captures, std::vector<bool>{true});
  EXPECT_EQ(g_io.suppressed, std::vector<MouseControl>{MouseControl::kLeft});
  ASSERT_EQ(kinds(), std::vector<uint32_t>{1});
  EXPECT_EQ(g_mod.events[0].time_ns, t);
  EXPECT_EQ(g_mod.events[0].struct_size, 32u);
  EXPECT_EQ(g_mod.gate_buttons, 0xFFFFu);
}

TEST_F(MousePolicy, TheReleaseEndsTheCaptureUnlessItIsPersistent) {
  capture();
  tick();
  // Lies 1 ms before now but 15 ms after the click that captured, so it is in order for that
  // capture and its time can be told from the update's.
  const uint64_t t = now - kMs;
  EXPECT_TRUE(left(false, t)) << "the release of the capturing click is consumed";
  EXPECT_FALSE(policy.captured());
  EXPECT_EQ(g_io.captures, std::vector<bool>{false});
  EXPECT_EQ(kinds(), std::vector<uint32_t>{0});
  EXPECT_EQ(policy.epoch(), t) << "what was queued before the release is stale";

  ASSERT_TRUE(policy.persistent_capture(true));
  tick();
  capture();
  EXPECT_TRUE(left(false));
  EXPECT_TRUE(policy.captured()) << "a persistent capture survives the release";
  EXPECT_FALSE(left(true)) << "a click while captured is the game's";
  EXPECT_FALSE(left(false));
  EXPECT_TRUE(policy.captured());
}

TEST_F(MousePolicy, EscapeEndsTheCaptureAndIsConsumed) {
  EXPECT_FALSE(policy.control(now, now, MouseControl::kEscape, true, false)) << "not captured: the game's";
  capture();
  // Sent as a repeat, since the press before the capture was never released: a held Escape still
  // ends the capture.
  EXPECT_TRUE(policy.control(now, now, MouseControl::kEscape, true, true));
  EXPECT_FALSE(policy.captured());
  EXPECT_EQ(g_io.suppressed.back(), MouseControl::kEscape);
  EXPECT_EQ(kinds(), std::vector<uint32_t>{0});
}

TEST_F(MousePolicy, LosingFocusEndsTheCaptureWhateverTheOptions) {
  struct Case {
    bool persistent, across;
  };
  for (const Case &c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    ASSERT_TRUE(policy.persistent_capture(c.persistent));
    ASSERT_TRUE(policy.capture_across_transitions(c.across));
    // The round before left the window unfocused and the button down, so focus, an update and a
    // release come first; without focus the click would not capture.
    host.focused = true;
    tick();
    left(false);
    capture();
    host.focused = false;
    tick();
    EXPECT_FALSE(policy.captured()) << c.persistent << c.across;
    EXPECT_EQ(g_io.captures, std::vector<bool>{false}) << c.persistent << c.across;
  }
}

TEST_F(MousePolicy, AStallCancelsOrWithBothOptionsSuspends) {
  capture();
  tick(251);
  EXPECT_FALSE(policy.captured()) << "more than 250 ms without an update";

  ASSERT_TRUE(policy.persistent_capture(true));
  ASSERT_TRUE(policy.capture_across_transitions(true));
  tick();
  left(false);
  capture();
  // Kept so that a motion can be stamped earlier than the stall. Such a motion is dropped without
  // ending the capture, unlike one out of order in a running capture, which cancels it.
  const uint64_t before_stall = now;
  tick(400);
  EXPECT_TRUE(policy.captured()) << "suspended, the capture kept";
  EXPECT_TRUE(policy.suspended());
  EXPECT_TRUE(g_io.captures.empty());
  EXPECT_EQ(kinds(), std::vector<uint32_t>{0});
  g_mod.events.clear();
  policy.motion(before_stall, now, 5, 5);
  EXPECT_TRUE(g_mod.events.empty()) << "queued before the stall: dropped";
  EXPECT_TRUE(policy.captured());
  tick();
  EXPECT_FALSE(policy.suspended()) << "the next live update resumes it";
  policy.motion(now, now, 5, 5);
  EXPECT_EQ(kinds(), std::vector<uint32_t>{2});

  host.start_pressed = true;
  host.pad_buttons = 0xFFF7;
  tick();
  EXPECT_TRUE(policy.suspended()) << "Start suspends";
  EXPECT_TRUE(policy.captured());
}

TEST_F(MousePolicy, MotionIsTimeCheckedAndForwarded) {
  capture();
  tick();
  policy.motion(now - 2 * kMs, now, 1.5, -2);
  ASSERT_EQ(kinds(), std::vector<uint32_t>{2});
  EXPECT_EQ(g_mod.events[0].dx, 1.5);
  EXPECT_EQ(g_mod.events[0].dy, -2);
  // Sends no event but still moves the time of the last motion to 1 ms ago, so the next one, 2 ms
  // old, runs backwards and cancels the capture.
  policy.motion(now - kMs, now, 0, 0);
  EXPECT_EQ(g_mod.events.size(), 1u) << "no motion, no event";
  policy.motion(now - 2 * kMs, now, 1, 1);
  EXPECT_FALSE(policy.captured()) << "older than the still motion's time";

  struct Case {
    const char *what;
    int64_t age_ms;
    double dx;
  };
  // Each row breaks one check only: the first two have a good delta with a bad time, the rest a
  // bad delta at the present time.
  const Case kCases[] = {
      {"from the future", -1, 1},
      {"older than 250 ms", 251, 1},
      {"not finite", 0, std::numeric_limits<double>::infinity()},
      {"not a number", 0, std::nan("")},
      {"beyond any hand", 0, 2e9},
  };
  for (const Case &c : kCases) {
    tick();
    left(false);
    capture();
    // Signed arithmetic lets an age be negative: -1 gives now + 1,000,000 ns, a time in the
    // future.
    policy.motion(static_cast<uint64_t>(static_cast<int64_t>(now) - c.age_ms * static_cast<int64_t>(kMs)), now, c.dx,
                  0);
    EXPECT_FALSE(policy.captured()) << c.what;
    EXPECT_EQ(kinds(), std::vector<uint32_t>{0}) << c.what;
  }
}

TEST_F(MousePolicy, HoldEventsAndABoundHoldControl) {
  capture();
  EXPECT_FALSE(policy.control(now, now, MouseControl::kRight, true, false)) << "holds are never consumed";
  EXPECT_FALSE(policy.control(now, now, MouseControl::kRight, true, true)) << "a repeat";
  EXPECT_FALSE(policy.control(now, now, MouseControl::kRight, false, false));
  ASSERT_EQ(kinds(), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(g_mod.events[1].time_ns, 0u);

  g_mod.events.clear();
  policy.control(now, now, MouseControl::kRight, true, false);
  host.hold_bound = true;  // right button bound to a pad input in the keyboard binds
  tick();
  tick();
  EXPECT_EQ(g_io.notices, std::vector<std::string>{"Mouse hold disabled: control is bound to P1"}) << "once";
  EXPECT_EQ(kinds(), (std::vector<uint32_t>{3, 4})) << "the pending hold is released";
  policy.control(now, now, MouseControl::kRight, false, false);
  policy.control(now, now, MouseControl::kRight, true, false);
  EXPECT_EQ(g_mod.events.size(), 2u) << "a bound control holds nothing";
  host.hold_bound = false;
  tick();
  host.hold_bound = true;
  tick();
  EXPECT_EQ(g_io.notices.size(), 2u) << "shown again once it was unbound";
}

TEST_F(MousePolicy, TheModDrivesTheRightStickWhileCaptured) {
  uint8_t rx = 0x80, ry = 0x80;
  policy.sample(now, rx, ry);
  EXPECT_EQ(rx, 0x80) << "not captured: the stick stays";
  capture();
  policy.sample(now, rx, ry);
  EXPECT_EQ(rx, 0x20);
  EXPECT_EQ(ry, 0xE0);
  g_mod.answer = PSXModMouseSample{16, 0, 1, 2};
  rx = ry = 0x80;
  policy.sample(now, rx, ry);
  EXPECT_EQ(rx, 0x80) << "inactive leaves the stick";

  struct Case {
    const char *what;
    PSXModMouseSample answer;
  };
  // Each answer breaks one rule. The last x, 256, is the first value that does not fit the 8-bit
  // axis; cut to 8 bits it would become 0.
  const Case kCases[] = {{"a wrong size", {12, 1, 1, 1}}, {"active above 1", {16, 2, 1, 1}}, {"x above 255", {16, 1, 256, 1}}};
  for (const Case &c : kCases) {
    tick();
    left(false);
    capture();
    g_mod.answer = c.answer;
    rx = ry = 0x80;
    policy.sample(now, rx, ry);
    EXPECT_FALSE(policy.captured()) << c.what;
    EXPECT_EQ(rx, 0x80) << c.what;
  }
}

TEST_F(MousePolicy, ARefusedCaptureIsConsumedAndNoticedOnce) {
  g_io.capture_ok = false;
  for (int i = 0; i < 2; ++i) {
    tick();
    EXPECT_TRUE(left(true));
    EXPECT_FALSE(policy.captured());
    EXPECT_TRUE(left(false)) << "its release too";
  }
  EXPECT_EQ(g_io.notices, std::vector<std::string>{"Mouse capture failed; native controls remain active"});
  // Each round records the refused request and then one to let go, even though nothing was
  // captured.
  EXPECT_EQ(g_io.captures, (std::vector<bool>{true, false, true, false}));
}

TEST_F(MousePolicy, AMissedReleaseEndsTheCapture) {
  capture();
  policy.sync_left(now, true);
  EXPECT_TRUE(policy.captured()) << "still held";
  // Passes the button's state, not a release event. A release would set the epoch to its own time;
  // here it stays 0.
  policy.sync_left(now, false);
  EXPECT_FALSE(policy.captured());
  EXPECT_EQ(policy.epoch(), 0u) << "a fresh update: nothing queued is stale";
}

TEST(PadExtLive, EveryConditionMustBeClear) {
  EXPECT_EQ(pad_ext_live(nullptr), 0);
  const PadExtLiveState clear{};
  EXPECT_EQ(pad_ext_live(&clear), 1);
  // One pointer per condition lets the loop set each field alone, so a condition that pad_ext_live
  // ignores fails under its index. A new field needs an entry here to be covered.
  uint32_t PadExtLiveState::*const kFields[] = {
      &PadExtLiveState::player,           &PadExtLiveState::headless,
      &PadExtLiveState::netplay_active,   &PadExtLiveState::netplay_resimulating,
      &PadExtLiveState::selfcheck_input_locked, &PadExtLiveState::selfcheck_resim_active,
      &PadExtLiveState::render_pass_active, &PadExtLiveState::savestate_menu_open,
      &PadExtLiveState::rewind_open,      &PadExtLiveState::savestate_input_guard,
      &PadExtLiveState::host_ui_capture};
  for (size_t i = 0; i < std::size(kFields); ++i) {
    PadExtLiveState s{};
    s.*kFields[i] = 1;
    EXPECT_EQ(pad_ext_live(&s), 0) << "field " << i;
  }
}

}  // namespace
