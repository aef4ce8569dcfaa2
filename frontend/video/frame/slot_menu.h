// frontend/video/frame/slot_menu.h — the savestate slot menu's state and input:
// which slot is highlighted, the keys and pad buttons that move, save, load
// and close, and the save or load request of the highlighted slot.
//
// The slot menu loop (pause_loops.cpp) feeds it SDL key events and player
// 1's gamepad each pass; the host hotkeys open and close it
// (savestate_menu_toggle_from_key). What it asks of savestates, netplay, the
// on-screen display and the menu's picture goes through a SlotMenuHost (the
// program's is kSlotMenuHost in pause_loops.cpp), so tests can stand those
// in. Main thread.
#pragma once

#include <cstdint>

constexpr int kSlotMenuSlots = 12;
constexpr uint32_t kSlotMenuRepeatMs = 160;  // auto-repeat of a held direction

struct SlotMenuHost {
  int (*title_blocked)();       // the game blocks savestates now
  int (*mods_allow_states)();   // the committed mods allow savestates
  int (*netplay_active)();
  int (*netplay_is_host)();
  int (*netplay_request_save)(int slot);
  int (*netplay_request_load)(int slot);
  int (*request_save)(int slot);  // non-zero when accepted
  int (*request_load)(int slot);
  int (*slot_exists)(int slot);
  void (*osd)(const char *text, int ms);
  void (*before_load)();  // mouse policy reset and the input guard armed
  void (*menu_state)(int open, int slot);  // the menu's picture
};

struct SlotMenuState {
  int open = 0;
  int slot = 0;                   // 0..11, shown as 1..12
  int32_t open_key = 0;           // the key that opened the menu while it is held; 0 none
  int ignore_toggle_release = 0;  // the pad shortcut that opened the menu is still held
  // Pad navigation: the previous poll's buttons and the held direction.
  int prev_toggle = 0, prev_load = 0, prev_save = 0, prev_cancel = 0;
  int held_dir = 0;
  uint32_t last_step_ms = 0;
};

// Player 1's gamepad as the menu reads it (all false without one).
struct SlotMenuPad {
  bool present;
  bool prev, next, load, save, cancel;
  bool toggle;  // the configured save-state-menu pad shortcut is held
};

const SlotMenuState &slot_menu_state();
void slot_menu_reset_for_test();

// Opens the menu (remembering the key, 0 for the pad shortcut) or closes it
// ("Save states closed").
void slot_menu_toggle(const SlotMenuHost &host, int32_t keycode, int open);
// One key event of the loop. menu_hotkey: the key is the save-state-menu
// hotkey of the host key map.
void slot_menu_key_down(const SlotMenuHost &host, int32_t sym, uint16_t mod, int repeat, bool menu_hotkey);
void slot_menu_key_up(int32_t sym);
// One pad poll at now_ms.
void slot_menu_pad_poll(const SlotMenuHost &host, const SlotMenuPad &pad, uint32_t now_ms);
// Requests a save (non-zero) or load of the highlighted slot; the menu
// closes when the request was accepted. Returns the request's result (0
// refused or not made).
int slot_menu_submit(const SlotMenuHost &host, int save);
