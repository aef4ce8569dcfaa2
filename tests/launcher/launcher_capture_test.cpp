// tests/launcher/launcher_capture_test.cpp — player sources and options,
// binding capture with the event loop's rules, and the names the pages show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/model/model_capture.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_capture_test {

using namespace launcher_test;

// SDL's gamepad numbering.
constexpr int kButtonA = 0, kButtonBack = 4, kButtonL1 = 9, kButtonR1 = 10, kDpadUp = 11, kDpadDown = 12;
// A captured axis is stored as 100 plus twice its number, plus 1 for the positive direction: axis
// 3 gives 106 or 107, and trigger axis 4 pushed gives 109.
constexpr int kAxisRightX = 2, kAxisRightY = 3, kAxisTriggerLeft = 4;
constexpr int kScancodeA = 4, kScancodeLeftShift = 225;

using Capture = PsxModelTest;

TEST_F(Capture, SourcesAndTheirPadModes) {
  const int first = model->settings.player_source[0];
  int source = first;
  // Three steps lead back to the start, whichever source the model begins with, so the cycle holds
  // exactly three sources or one.
  for (int i = 0; i < 3; ++i) source = launcher_model_cycle_player_src(model.get(), 0);
  EXPECT_EQ(source, first);
  // The condition does the work: it steps on until the keyboard comes up. The next step from there
  // is the gamepad, which the checks below rely on.
  while (launcher_model_cycle_player_src(model.get(), 0) != kLauncherSourceKeyboard) {
  }
  EXPECT_EQ(model->settings.pad_mode[0], kLauncherPadModeDpad);
  launcher_model_cycle_player_src(model.get(), 0);
  EXPECT_EQ(model->settings.pad_mode[0], kLauncherPadModeAnalog) << "gamepad";

  const std::string long_name(70, 'n');
  launcher_model_set_source(model.get(), 1, 2, 3, long_name.c_str(), "guid-1");
  // Of 70 characters 63 remain, which leaves room for the terminator in a field of 64.
  EXPECT_EQ(std::string(model->gamepad_name[1]), long_name.substr(0, 63));
  // The device index is stored plus one, so 3 becomes 4 and 0 is free to mean "no gamepad", as the
  // check after source -1 shows.
  EXPECT_EQ(model->settings.gamepad_index[1], 4);
  EXPECT_STREQ(launcher_model_player_src_label(model.get(), 1), model->gamepad_name[1]);
  launcher_model_set_source(model.get(), 1, 2, 3, nullptr, "guid-1");
  EXPECT_STREQ(model->gamepad_name[1], "Gamepad");
  EXPECT_STREQ(launcher_model_player_src_label(model.get(), 1), "guid-1") << "Gamepad shows the GUID";
  launcher_model_set_source(model.get(), 1, -1, 3, "x", "y");
  EXPECT_STREQ(launcher_model_player_src_label(model.get(), 1), "None");
  EXPECT_EQ(model->settings.gamepad_index[1], 0);

  // Pad modes are chosen for players 1 and 2 only.
  launcher_model_set_source(model.get(), 1, 2, 0, nullptr, nullptr);
  const int fourth = model->settings.pad_mode[3];
  // Index 3 is not refused but acts on the last player that has a mode, index 1; the check on
  // pad_mode[3] shows that the fourth player's own value stays.
  launcher_model_set_pad_mode(model.get(), 3, kLauncherPadModeDpad);
  EXPECT_EQ(model->settings.pad_mode[1], kLauncherPadModeDpad);
  EXPECT_EQ(model->settings.pad_mode[3], fourth);
  launcher_model_set_source(model.get(), 0, 1, 0, nullptr, nullptr);
  launcher_model_set_pad_mode(model.get(), 0, kLauncherPadModeAnalog);
  EXPECT_EQ(model->settings.pad_mode[0], kLauncherPadModeDpad) << "a keyboard player takes only the D-pad";
  EXPECT_EQ(launcher_model_active_button_count(model.get(), 0), 24);
}

TEST_F(Capture, ArmingChecksTheButton) {
  // An index past the last button comes back unchanged as the return value and arms nothing, while
  // a valid one returns 1. Both are non-zero, so the result alone is not a yes or no.
  EXPECT_EQ(launcher_model_begin_capture(model.get(), 24), 24);
  EXPECT_FALSE(model->capture_active);
  EXPECT_EQ(launcher_model_begin_capture(model.get(), 23), 1);
  EXPECT_TRUE(model->capture_active);
  // A keyboard capture also takes mouse buttons, which is how code 514 gets into key_binds further
  // down.
  EXPECT_TRUE(model->capture_mouse_ok);
  // Arming one kind of capture disarms the one before it, so an event has a single receiver: here
  // the key capture gives way to the hotkey capture, and that one to the camera capture.
  launcher_model_begin_hk_capture(model.get(), 3);
  EXPECT_FALSE(model->capture_active) << "a hotkey capture disarms the key capture";
  launcher_model_begin_camera_capture(model.get(), 2);
  EXPECT_FALSE(model->hotkey_capture);
  EXPECT_TRUE(model->camera_capture);
}

TEST_F(Capture, MapAllWalksTheButtons) {
  launcher_model_set_source(model.get(), 0, kLauncherSourceKeyboard, 0, nullptr, nullptr);
  launcher_model_begin_map_all(model.get());
  std::vector<int> visited;
  // The limit of 30 lies above the 24 buttons, so a walk that failed to end would stop here and
  // show up as a wrong list.
  for (int step = 0; step < 30 && model->map_all_active; ++step) {
    visited.push_back(model->capture_index);
    LauncherCaptureResult r;
    // Each step sends a different key, so the code stored for a button tells at which step it was
    // visited.
    ASSERT_TRUE(launcher_capture_key_event(model.get(), kScancodeA + step, 0, 0, &r));
    EXPECT_EQ(r.kind, kLauncherCapturedKey);
  }
  // Each of the 24 buttons occurs once, but not in index order: after the first four, the walk
  // jumps to 16.
  const std::vector<int> kOrder = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
  EXPECT_EQ(visited, kOrder);
  EXPECT_FALSE(model->capture_active);
  EXPECT_EQ(model->settings.key_binds[0][13], kScancodeA + 23) << "R3 was last";
  // Button 16 is visited fifth, at step 4, and so holds code 4 + 4 = 8; button 13, at step 23,
  // holds 27.
  EXPECT_EQ(model->settings.key_binds[0][16], kScancodeA + 4);
}

TEST_F(Capture, GamepadRules) {
  struct Case {
    const char *what;
    int button;      // the captured pad button, or -1 for an assist capture
    bool assist_direct;
    int event_button, axis, value;  // event_button -1: an axis event
    uint32_t held;
    int stored;  // -1: nothing stored
  };
  // A pad button is stored as its number plus 1, which keeps 0 for "unbound". A chord is 1000 plus
  // a bit mask: L1 and R1 give 1000 + 512 + 1024 = 2536. A stick has to reach 20000 in either
  // direction to count.
  const Case kCases[] = {
      {"axis 3 pushed positive", 20, false, -1, kAxisRightY, 20000, 0, 107},
      {"axis 3 pushed negative", 20, false, -1, kAxisRightY, -20000, 0, 106},
      {"19,999 is not a move", 20, false, -1, kAxisRightY, 19999, 0, -1},
      {"sticks count only for stick buttons", 6, false, -1, kAxisRightX, 30000, 0, -1},
      {"triggers count for any button", 6, false, -1, kAxisTriggerLeft, 30000, 0, 109},
      {"up takes only D-pad up", 0, false, kDpadDown, 0, 0, 0, -1},
      {"up takes D-pad up", 0, false, kDpadUp, 0, 0, 0, kDpadUp + 1},
      {"cross ignores the D-pad", 6, false, kDpadUp, 0, 0, 0, -1},
      {"cross takes a face button", 6, false, kButtonA, 0, 0, 0, kButtonA + 1},
      {"L1 held with R1 is a chord", -1, false, kButtonR1, 0, 0, 1u << kButtonL1,
       1000 + (1 << kButtonL1) + (1 << kButtonR1)},
      {"select alone is refused", -1, false, kButtonBack, 0, 0, 0, -1},
      {"a single button", -1, false, kButtonA, 0, 0, 0, kButtonA + 1},
      {"the direct shortcut stores a mask", -1, true, kButtonA, 0, 0, 0, 1000 + (1 << kButtonA)},
  };
  for (const Case &c : kCases) {
    // Set before the model is built from info. With the shortcut on, even a single button becomes
    // a mask, so A is stored as 1001 and not as 1.
    info.direct_shortcut = c.assist_direct ? 1 : 0;
    // A new model per case starts with no bindings, which the check for a stored 0 depends on.
    auto m = make_model(&settings, &info);
    if (c.button >= 0)
      launcher_model_begin_pad_capture(m.get(), c.button);
    else
      launcher_model_begin_assist_capture(m.get(), 0, 1);
    LauncherCaptureResult r;
    // held is the mask of buttons already down. In the chord case it contains L1 alone; R1 joins
    // through the event itself.
    const int used = c.event_button >= 0 ? launcher_capture_pad_button_event(m.get(), c.event_button, c.held, &r)
                                         : launcher_capture_pad_axis_event(m.get(), c.axis, c.value, &r);
    const int stored = c.button >= 0 ? m->settings.pad_binds[0][c.button] : m->settings.assist_pad_binds[0];
    // A refused event returns 0 and leaves the capture armed, so the player can simply try another
    // button.
    if (c.stored < 0) {
      EXPECT_FALSE(used) << c.what;
      EXPECT_EQ(stored, 0) << c.what;
      EXPECT_TRUE(m->capture_active) << c.what << ": still waiting";
    } else {
      EXPECT_TRUE(used) << c.what;
      EXPECT_EQ(stored, c.stored) << c.what;
      EXPECT_EQ(r.code, c.stored) << c.what;
      EXPECT_EQ(r.kind, c.button >= 0 ? kLauncherCapturedPad : kLauncherCapturedAssistPad) << c.what;
      EXPECT_FALSE(m->capture_active) << c.what;
    }
  }
}

TEST_F(Capture, KeysEscapeBackspaceAndHotkeys) {
  LauncherCaptureResult r;
  launcher_model_begin_capture(model.get(), 6);
  // Escape counts as used even though nothing is bound; the result kind tells the caller that the
  // capture was cancelled.
  EXPECT_TRUE(launcher_capture_key_event(model.get(), kLauncherScancodeEscape, 0, 0, &r));
  EXPECT_EQ(r.kind, kLauncherCaptureCancelled);
  EXPECT_FALSE(model->capture_active);
  EXPECT_FALSE(launcher_capture_key_event(model.get(), kScancodeA, 0, 0, &r)) << "nothing armed";

  launcher_model_begin_capture_slot(model.get(), 6, 1);
  EXPECT_TRUE(launcher_capture_mouse_event(model.get(), 2, &r));
  // Mouse button 2 is 512 + 2. The slot travels in the result, so the caller can tell an alternate
  // binding from a main one.
  EXPECT_EQ(r.code, 514);
  EXPECT_EQ(r.slot, 1);
  EXPECT_EQ(model->settings.key_binds[0][6], 514);

  launcher_model_begin_hk_capture(model.get(), 14);
  // The modifier press is used up by the capture without ending it; otherwise Shift+A would stop
  // at Shift.
  EXPECT_TRUE(launcher_capture_key_event(model.get(), kScancodeLeftShift, 0x1, 0, &r));
  EXPECT_TRUE(model->hotkey_capture) << "a modifier alone is not a hotkey";
  EXPECT_TRUE(launcher_capture_key_event(model.get(), kScancodeA, 0x1, 0, &r));
  EXPECT_EQ(r.kind, kLauncherCapturedHotkey);
  EXPECT_EQ(r.index, 14);
  EXPECT_EQ(r.code, kScancodeA);
  // The modifiers are returned as they came with the final key, separately from the code.
  EXPECT_EQ(r.modifiers, 0x1u);
  EXPECT_FALSE(model->hotkey_capture);
}

// Backspace as a keyboard sends it: a press (not a repeat), then, held past
// the repeat delay, repeats. The press unbinds at once and ends the capture,
// so its repeats find no capture (Map-All, gone on to the next button,
// skips repeats). A Backspace already held when the capture began sends it
// only repeats: an ordinary key, bound like any other, in every capture
// that takes repeated keys. A gamepad capture takes no key but Escape and
// the unbinding.
enum class Typed { kPressed, kHeld, kHeldBefore };
// Returns the result of the first event that was used, or one of kind kLauncherCapturedNothing
// when none was. That works because a value-initialized result has that kind, which serves as the
// "nothing yet" mark.
LauncherCaptureResult type_backspace(LauncherModel *m, Typed how) {
  LauncherCaptureResult r{}, first{};
  const auto keep = [&](int used) {
    if (used && first.kind == kLauncherCapturedNothing) first = r;
  };
  if (how != Typed::kHeldBefore) keep(launcher_capture_key_event(m, kLauncherScancodeBackspace, 0, 0, &r));
  // The fifth argument marks a repeat. For kHeldBefore these three are the only events sent, since
  // the press came before the capture.
  if (how != Typed::kPressed)
    for (int i = 0; i < 3; ++i) keep(launcher_capture_key_event(m, kLauncherScancodeBackspace, 0, 1, &r));
  return first;
}

TEST_F(Capture, ABackspacePressUnbindsAndAHeldOneIsTheKeyItself) {
  struct Case {
    const char *what;
    void (*begin)(LauncherModel *);
    Typed typed;
    LauncherCaptureKind kind;
    int code;
  };
  // These lambdas capture nothing, which is what lets them convert to the function pointer in
  // Case.
  const auto key = [](LauncherModel *m) { launcher_model_begin_capture(m, 6); };
  const auto hotkey = [](LauncherModel *m) { launcher_model_begin_hk_capture(m, 3); };
  const auto camera = [](LauncherModel *m) { launcher_model_begin_camera_capture(m, 0); };
  const auto map_all = [](LauncherModel *m) { launcher_model_begin_map_all(m); };
  const auto pad = [](LauncherModel *m) { launcher_model_begin_pad_capture(m, 6); };
  const Case kCases[] = {
      {"key, pressed", key, Typed::kPressed, kLauncherCapturedKey, 0},
      {"key, held", key, Typed::kHeld, kLauncherCapturedKey, 0},
      {"key, held from before", key, Typed::kHeldBefore, kLauncherCapturedKey, kLauncherScancodeBackspace},
      {"hotkey, pressed", hotkey, Typed::kPressed, kLauncherCapturedHotkey, 0},
      {"hotkey, held", hotkey, Typed::kHeld, kLauncherCapturedHotkey, 0},
      {"hotkey, held from before", hotkey, Typed::kHeldBefore, kLauncherCapturedHotkey, kLauncherScancodeBackspace},
      {"camera, pressed", camera, Typed::kPressed, kLauncherCapturedCamera, 0},
      {"camera, held", camera, Typed::kHeld, kLauncherCapturedCamera, 0},
      {"camera, held from before", camera, Typed::kHeldBefore, kLauncherCapturedCamera, kLauncherScancodeBackspace},
      {"map-all, held", map_all, Typed::kHeld, kLauncherCapturedKey, 0},
      {"map-all, held from before", map_all, Typed::kHeldBefore, kLauncherCapturedNothing, 0},
      {"gamepad, pressed", pad, Typed::kPressed, kLauncherCapturedPad, 0},
      {"gamepad, held from before", pad, Typed::kHeldBefore, kLauncherCapturedNothing, 0},
  };
  for (const Case &c : kCases) {
    // Seeds that differ from 0 and from the Backspace code tell an unbound entry, a bound one and
    // an untouched one apart. Button 0 is seeded as well because Map-All starts there, while the
    // other button captures use 6.
    model->settings.key_binds[0][0] = model->settings.key_binds[0][6] = 99;
    model->settings.pad_binds[0][6] = 7;
    c.begin(model.get());
    // Read before the key is typed, because Map-All moves capture_index on as soon as a button is
    // done.
    const int first_button = model->capture_index;
    const bool walking = model->map_all_active;
    const LauncherCaptureResult r = type_backspace(model.get(), c.typed);
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.code, c.code) << c.what;
    if (c.kind == kLauncherCapturedKey) {
      // Goes by the index in the result: it is 6 for a plain capture but 0 for the first step of
      // Map-All.
      EXPECT_EQ(model->settings.key_binds[0][r.index], c.code) << c.what;
    }
    if (c.kind == kLauncherCapturedPad) {
      EXPECT_EQ(model->settings.pad_binds[0][6], 0) << c.what;
    }
    if (walking && c.kind == kLauncherCapturedKey) {
      // The three repeats return unused, so the kept result is still that of the press.
      EXPECT_NE(model->capture_index, first_button) << c.what << ": Map-All went on, and skipped the repeats";
    }
    if (c.kind == kLauncherCapturedNothing) {
      EXPECT_TRUE(model->capture_active) << c.what << ": the repeats leave the capture waiting";
      EXPECT_EQ(model->capture_index, first_button) << c.what;
      EXPECT_EQ(model->settings.pad_binds[0][6], 7) << c.what;
      EXPECT_EQ(model->settings.key_binds[0][first_button], 99) << c.what;
    } else if (!walking) {
      EXPECT_FALSE(model->capture_active || model->hotkey_capture || model->camera_capture)
          << c.what << ": the capture ended";
    }
    // The three kinds are cancelled whatever the case did, because some cases leave a capture
    // waiting that would otherwise reach into the next one.
    launcher_model_cancel_capture(model.get());
    launcher_model_cancel_hk_capture(model.get());
    launcher_model_cancel_camera_capture(model.get());
  }

  LauncherCaptureResult r;
  launcher_model_begin_map_all(model.get());
  const int index = model->capture_index;
  // Without this rule, one key held a little too long would be bound to several buttons in a row.
  EXPECT_FALSE(launcher_capture_key_event(model.get(), kScancodeA, 0, 1, &r)) << "Map-All ignores repeats";
  EXPECT_EQ(model->capture_index, index);
  launcher_model_cancel_capture(model.get());
}

TEST(LauncherNames, Tables) {
  EXPECT_STREQ(launcher_hotkey_name(17), "Fast-forward toggle");
  // Index 17 is the last hotkey; an index past the end gives "?" and not a null pointer, so the
  // result can be shown as it is.
  EXPECT_STREQ(launcher_hotkey_name(18), "?");
  EXPECT_STREQ(launcher_button_name(11), "Select");
  // This table ends at 11 although a player has 24 buttons, so the indices from 12 up have no name
  // here.
  EXPECT_STREQ(launcher_button_name(12), "?");
  EXPECT_STREQ(launcher_view_name(7), "Lobby");
  EXPECT_STREQ(launcher_view_name(8), "?");
  // Codes without a sentence, the empty one included, give null, so a caller has to test the
  // result before showing it.
  EXPECT_EQ(launcher_model_relay_error_text("", 1), nullptr);
  EXPECT_EQ(launcher_model_relay_error_text("other", 1), nullptr);
  // The second argument picks between two sentences for the same code: 1 speaks of a connection
  // that is still missing, 0 of port forwarding.
  EXPECT_NE(std::string(launcher_model_relay_error_text("relay_unavailable", 1)).find("no connection to you yet"),
            std::string::npos);
  EXPECT_NE(std::string(launcher_model_relay_error_text("relay_unavailable", 0)).find("port forwarding"),
            std::string::npos);
}

}  // namespace
