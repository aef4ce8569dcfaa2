// The savestate slot menu's keys, pad navigation and requests on a fake
// savestate layer, netplay and on-screen display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "frontend/video/frame/slot_menu.h"

namespace slot_menu_test {

// Plays the savestate layer, netplay and the on-screen display at once: the integers are answers
// given to the menu, the vectors and the menu_ fields record what the menu did. The defaults
// describe offline play with saving allowed, all slots filled and requests accepted, so a test
// sets only what differs.
struct Fake {
  int blocked = 0, mods_allow = 1, netplay = 0, host = 0;
  int accept = 1;        // what the request functions answer
  int exists = 1;        // every slot has a state
  std::vector<std::string> calls;  // requests and the load preparation, in order
  std::vector<std::string> toasts;
  std::vector<int> toast_ms;
  // -1 means the menu has not reported its state yet, which keeps that apart from a reported 0 for
  // closed or for the first slot.
  int menu_open = -1, menu_slot = -1;
};
Fake f;

// Logs the request with its zero-based slot and answers with f.accept, so one switch makes saves
// and loads, offline or netplay, succeed or be refused.
int request(const char *what, int slot) {
  f.calls.push_back(std::string(what) + " " + std::to_string(slot));
  return f.accept;
}

// Filled by position. Several neighbours have the same signature, so swapping two of them would
// still compile and only show up as wrong answers or wrong call names.
const SlotMenuHost kHost = {
    [] { return f.blocked; },
    [] { return f.mods_allow; },
    [] { return f.netplay; },
    [] { return f.host; },
    [](int slot) { return request("netplay save", slot); },
    [](int slot) { return request("netplay load", slot); },
    [](int slot) { return request("save", slot); },
    [](int slot) { return request("load", slot); },
    [](int) { return f.exists; },
    [](const char *text, int ms) {
      f.toasts.push_back(text);
      f.toast_ms.push_back(ms);
    },
    [] { f.calls.push_back("before load"); },
    [](int open, int slot) {
      f.menu_open = open;
      f.menu_slot = slot;
    },
};

class SlotMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    // The menu's own state lives outside f, so both must be reset. Tests that run several cases
    // call SetUp again for each, or the slot and the open flag would carry over.
    slot_menu_reset_for_test();
  }
  // The defaults make a fresh press with no modifier that is not the menu's shortcut; hotkey marks
  // the key as that shortcut.
  static void key(int32_t sym, uint16_t mod = 0, int repeat = 0, bool hotkey = false) {
    slot_menu_key_down(kHost, sym, mod, repeat, hotkey);
  }
  // The key row picks slots 0..11.
  static void pick(int slot) {
    // Goes through the real key handler, so the menu must be open already. The order follows the
    // keyboard row, where 0 comes after 9: slot 9 is SDLK_0, slot 10 is minus and slot 11 is
    // equals.
    const int32_t row[kSlotMenuSlots] = {SDLK_1, SDLK_2, SDLK_3, SDLK_4, SDLK_5, SDLK_6,
                                         SDLK_7, SDLK_8, SDLK_9, SDLK_0, SDLK_MINUS, SDLK_EQUALS};
    key(row[slot]);
  }
  // A connected gamepad with all buttons up; present has to be set because the menu ignores input
  // from a pad without it.
  static SlotMenuPad pad() {
    SlotMenuPad p{};
    p.present = true;
    return p;
  }
};

TEST_F(SlotMenu, TheOpeningKeyHeldDoesNotCloseTheMenuUntilPressedAgain) {
  // Passing the key that opened the menu makes the menu treat it as held until slot_menu_key_up
  // reports its release.
  slot_menu_toggle(kHost, SDLK_F2, 1);
  EXPECT_EQ(f.menu_open, 1);
  key(SDLK_F2, 0, 1, true);  // auto-repeat
  // The repeat flag is 0 here, so filtering auto-repeat alone would not be enough: without the
  // held state this event would close the menu.
  key(SDLK_F2, 0, 0, true);  // a second key-down while still held
  EXPECT_EQ(slot_menu_state().open, 1);
  slot_menu_key_up(SDLK_F2);
  key(SDLK_F2, 0, 0, true);
  EXPECT_EQ(slot_menu_state().open, 0);
  EXPECT_EQ(f.menu_open, 0);
  ASSERT_EQ(f.toasts.size(), 1u);
  EXPECT_EQ(f.toasts[0], "Save states closed");
  EXPECT_EQ(f.toast_ms[0], 800);
}

TEST_F(SlotMenu, KeysPickMoveAndClose) {
  struct Case {
    const char *what;
    int from;
    int32_t sym;
    int slot;  // highlighted afterwards
    int open;
  };
  const Case kCases[] = {
      {"1 picks the first slot", 5, SDLK_1, 0, 1},      {"9 picks the ninth", 0, SDLK_9, 8, 1},
      {"0 picks the tenth", 0, SDLK_0, 9, 1},           {"minus picks the eleventh", 0, SDLK_MINUS, 10, 1},
      {"equals picks the twelfth", 0, SDLK_EQUALS, 11, 1},  {"left wraps from the first", 0, SDLK_LEFT, 11, 1},
      {"up steps back", 4, SDLK_UP, 3, 1},              {"right wraps from the last", 11, SDLK_RIGHT, 0, 1},
      {"down steps on", 4, SDLK_DOWN, 5, 1},            {"escape closes", 4, SDLK_ESCAPE, 4, 0},
      {"backspace closes", 4, SDLK_BACKSPACE, 4, 0},    {"other keys do nothing", 4, SDLK_q, 4, 1},
  };
  for (const Case &c : kCases) {
    SetUp();
    // Key 0 means no opening key is held, so the case starts with nothing waiting for a release.
    slot_menu_toggle(kHost, 0, 1);
    pick(c.from);
    ASSERT_EQ(slot_menu_state().slot, c.from) << c.what;
    key(c.sym);
    EXPECT_EQ(slot_menu_state().slot, c.slot) << c.what;
    EXPECT_EQ(slot_menu_state().open, c.open) << c.what;
    // The host must have been told the same slot and open flag that the menu keeps, or the display
    // would drift from the real state.
    EXPECT_EQ(f.menu_slot, c.slot) << c.what;
    EXPECT_EQ(f.menu_open, c.open) << c.what;
  }
}

TEST_F(SlotMenu, SaveAndLoadKeys) {
  struct Case {
    const char *what;
    int32_t sym;
    uint16_t mod;
    const char *call;
  };
  const Case kCases[] = {
      {"S saves", SDLK_s, 0, "save 2"},
      {"L loads", SDLK_l, 0, "load 2"},
      {"Return loads", SDLK_RETURN, 0, "load 2"},
      {"Space loads", SDLK_SPACE, 0, "load 2"},
      {"Shift+Return saves", SDLK_RETURN, KMOD_LSHIFT, "save 2"},
  };
  for (const Case &c : kCases) {
    SetUp();
    slot_menu_toggle(kHost, 0, 1);
    pick(2);
    key(c.sym, c.mod);
    ASSERT_FALSE(f.calls.empty()) << c.what;
    // Looks at the last call because a load logs "before load" ahead of its request, while a save
    // logs just the request.
    EXPECT_EQ(f.calls.back(), c.call) << c.what;
    EXPECT_EQ(slot_menu_state().open, 0) << c.what << ": an accepted request closes the menu";
  }
}

TEST_F(SlotMenu, HeldDirectionStepsAtOnceThenEvery160Ms) {
  slot_menu_toggle(kHost, 0, 1);
  SlotMenuPad p = pad();
  p.next = true;
  // The first poll steps at once, and the next step is due 160 ms after the last one: 1159 is 1 ms
  // early, 1160 steps, and the count restarts there, so 1319 waits and 1320 steps.
  const uint32_t times[] = {1000, 1100, 1159, 1160, 1319, 1320};
  const int slots[] = {1, 1, 1, 2, 2, 3};
  for (int i = 0; i < 6; ++i) {
    slot_menu_pad_poll(kHost, p, times[i]);
    EXPECT_EQ(slot_menu_state().slot, slots[i]) << "at " << times[i];
  }
  p.next = false;
  slot_menu_pad_poll(kHost, p, 1330);
  p.prev = true;
  // Just 20 ms after the last step, so the repeat delay must not apply to a newly pressed
  // direction; the slot goes from 3 back to 2.
  slot_menu_pad_poll(kHost, p, 1340);
  EXPECT_EQ(slot_menu_state().slot, 2) << "a new direction steps at once";
  // prev is still down, so both directions are held. The slot moves from 2 to 3 only 10 ms after
  // the previous step.
  p.next = true;
  slot_menu_pad_poll(kHost, p, 1350);
  EXPECT_EQ(slot_menu_state().slot, 3) << "next wins over previous";
}

TEST_F(SlotMenu, PadButtons) {
  slot_menu_toggle(kHost, 0, 1);
  SlotMenuPad p = pad();
  p.toggle = true;  // the shortcut that opened the menu, still held
  slot_menu_pad_poll(kHost, p, 0);
  slot_menu_pad_poll(kHost, p, 10);
  EXPECT_EQ(slot_menu_state().open, 1) << "the opening shortcut held does not close";
  p.toggle = false;
  // The poll with the button up is what ends the ignoring; without it, the press at 30 would look
  // like the same hold.
  slot_menu_pad_poll(kHost, p, 20);
  p.toggle = true;
  slot_menu_pad_poll(kHost, p, 30);
  EXPECT_EQ(slot_menu_state().open, 0) << "pressed again, it closes";
  EXPECT_EQ(f.toasts.back(), "Save states closed");

  SetUp();
  // Must follow SetUp, which replaces f and would put accept back to 1. An accepted save would
  // close the menu before the load and cancel presses could be tried.
  f.accept = 0;  // requests refused: the menu stays open
  slot_menu_toggle(kHost, SDLK_F2, 1);
  p = pad();
  p.save = true;
  slot_menu_pad_poll(kHost, p, 0);
  // Save is still held from the previous poll and must not send a second request, hence the single
  // "save 0" in the list below.
  slot_menu_pad_poll(kHost, p, 10);
  p.save = false;
  p.load = true;
  slot_menu_pad_poll(kHost, p, 20);
  EXPECT_EQ(f.calls, (std::vector<std::string>{"save 0", "before load", "load 0"})) << "one request per press";
  p.load = false;
  p.cancel = true;
  slot_menu_pad_poll(kHost, p, 30);
  EXPECT_EQ(slot_menu_state().open, 0) << "cancel closes";

  SetUp();
  slot_menu_toggle(kHost, 0, 1);
  SlotMenuPad none{};
  none.toggle = true;  // ignored without a gamepad
  slot_menu_pad_poll(kHost, none, 0);
  EXPECT_EQ(slot_menu_state().open, 1);
  // The ignored pad must not leave the toggle marked as held either, or a real press later could
  // be swallowed.
  EXPECT_EQ(slot_menu_state().ignore_toggle_release, 0);
}

TEST_F(SlotMenu, RequestsAndTheirRefusals) {
  struct Case {
    const char *what;
    int blocked, mods_allow, netplay, host, exists, accept;
    int save;
    std::vector<std::string> calls;
    const char *toast;  // null: none
    int toast_ms;
    int open_after;
  };
  // The calls column also fixes the order of the checks. An empty slot or a forbidden mode stops a
  // load before the preparation runs, but a netplay guest's load is refused after it, so "before
  // load" is still logged. A request the layer itself turns down brings no toast from the menu.
  const Case kCases[] = {
      {"offline save", 0, 1, 0, 0, 1, 1, 1, {"save 3"}, nullptr, 0, 0},
      {"offline load", 0, 1, 0, 0, 1, 1, 0, {"before load", "load 3"}, nullptr, 0, 0},
      {"a refused request keeps the menu", 0, 1, 0, 0, 1, 0, 1, {"save 3"}, nullptr, 0, 1},
      {"the empty slot 4", 0, 1, 0, 0, 0, 1, 0, {}, "Slot 4 is empty", 1200, 1},
      {"title screen", 1, 1, 0, 0, 1, 1, 1, {}, "Save states are unavailable in this game mode", 1800, 1},
      {"mods forbid", 0, 0, 0, 0, 1, 1, 0, {}, "Save states are unavailable in this game mode", 1800, 1},
      {"netplay guest save", 0, 1, 1, 0, 1, 1, 1, {}, "Save states are host-only in netplay", 1500, 1},
      {"netplay guest load", 0, 1, 1, 0, 1, 1, 0, {"before load"}, "Save states are host-only in netplay", 1500, 1},
      {"netplay host save", 0, 1, 1, 1, 1, 1, 1, {"netplay save 3"}, nullptr, 0, 0},
      {"netplay host load", 0, 1, 1, 1, 1, 1, 0, {"before load", "netplay load 3"}, nullptr, 0, 0},
  };
  for (const Case &c : kCases) {
    SetUp();
    slot_menu_toggle(kHost, 0, 1);
    pick(3);
    // Replaced after the menu is opened and the slot picked, so the menu opens under the
    // permissive defaults even in the blocked cases, and the records checked below come from the
    // submit alone.
    f = Fake{};
    f.blocked = c.blocked;
    f.mods_allow = c.mods_allow;
    f.netplay = c.netplay;
    f.host = c.host;
    f.accept = c.accept;
    f.exists = c.exists;
    // Submit returns 1 only for an accepted request. The condition groups as (toast or not
    // accepted) ? 0 : 1, so a case that expects a toast expects 0 even where accept is 1.
    EXPECT_EQ(slot_menu_submit(kHost, c.save), c.toast || !c.accept ? 0 : 1) << c.what;
    EXPECT_EQ(f.calls, c.calls) << c.what;
    if (c.toast) {
      // Slots are zero-based inside and one-based on screen: slot 3 appears in the calls as "save
      // 3" but in the toast as "Slot 4 is empty".
      ASSERT_EQ(f.toasts.size(), 1u) << c.what;
      EXPECT_EQ(f.toasts[0], c.toast) << c.what;
      EXPECT_EQ(f.toast_ms[0], c.toast_ms) << c.what;
    } else {
      EXPECT_TRUE(f.toasts.empty()) << c.what;
    }
    EXPECT_EQ(slot_menu_state().open, c.open_after) << c.what;
  }
}

}  // namespace
