// launcher/model/model_capture.h — per-player input sources and options,
// and the capture of bindings: a page arms a capture for one button,
// shortcut, hotkey or camera action, and the next key, mouse button or
// gamepad input the event loop sees is stored.
//
// Binding codes: a key is its SDL scancode, 512 + n for mouse button n
// (1..5), 0 unbound. A pad binding is button b as b + 1, stick axis a pushed
// negative as 100 + 2a and positive as 101 + 2a (a move counts beyond 19,999
// of 32,767), a chord of buttons as 1000 + the mask of their bits, 0 unbound.
// Player indexes are clamped to 0..7 unless stated. UI thread.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {

constexpr int kLauncherAxisThreshold = 19999;  // a stick move beyond this counts

// ---- Sources and options ------------------------------------------------------------------
int launcher_model_cycle_player_src(LauncherModel *m, int player);
void launcher_model_set_source(LauncherModel *m, int player, int source, int device, const char *name,
                               const char *guid);
void launcher_model_set_mouse_source(LauncherModel *m, int on);
void launcher_model_set_mouse_sensitivity(LauncherModel *m, float value);
void launcher_model_toggle_mouse_invert_x(LauncherModel *m);
void launcher_model_toggle_mouse_invert_y(LauncherModel *m);
void launcher_model_set_mouse_bind(LauncherModel *m, int slot, int button);
void launcher_model_set_gyro_sensitivity(LauncherModel *m, float value);
void launcher_model_set_pad_mode(LauncherModel *m, int player, int mode);
int launcher_model_active_button_count(const LauncherModel *m, int player);
void launcher_model_deadzone_delta(LauncherModel *m, int player, int delta);
void launcher_model_set_deadzone(LauncherModel *m, int player, int value);
const char *launcher_model_player_src_label(const LauncherModel *m, int player);

// ---- Capture ---------------------------------------------------------------------------------
int launcher_model_begin_capture(LauncherModel *m, int index);
int launcher_model_begin_capture_slot(LauncherModel *m, int index, int slot);
int launcher_model_begin_pad_capture(LauncherModel *m, int index);
void launcher_model_begin_map_all(LauncherModel *m);
void launcher_model_map_all_advance(LauncherModel *m);
void launcher_model_begin_assist_capture(LauncherModel *m, int index, int pad);
void launcher_model_set_captured_key(LauncherModel *m, int code);
void launcher_model_set_captured_pad(LauncherModel *m, int code);
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int index, int button);
void launcher_model_reset_player_bindings(LauncherModel *m, int player);
void launcher_model_reset_assist_bindings(LauncherModel *m);
void launcher_model_cancel_capture(LauncherModel *m);
void launcher_model_begin_hk_capture(LauncherModel *m, int index);
void launcher_model_cancel_hk_capture(LauncherModel *m);
void launcher_model_begin_camera_capture(LauncherModel *m, int action);
void launcher_model_cancel_camera_capture(LauncherModel *m);

// ---- What the event loop does with an armed capture --------------------------------------------
// The loop hands each key, mouse button, gamepad button and axis event here;
// the rules for Escape, Backspace, modifiers, chords, the D-pad and sticks
// are applied and the binding stored in the working settings. What was
// stored is described in *out (may be null) so the loop can forward it to the
// binding service's stores; hotkeys and camera keys live only there.
// Buttons and axes are SDL's gamepad numbering; held_mask holds the
// gamepad's buttons held with this one. A key event's repeat flag is set for
// the presses a held key repeats, and Map-All ignores repeats. A fresh
// Backspace press unbinds and ends the capture; its repeats are an ordinary
// key. Each returns 1 when a capture used the event.
enum { kLauncherScancodeEscape = 41, kLauncherScancodeBackspace = 42 };
enum LauncherCaptureKind : int32_t {
  kLauncherCapturedNothing = 0,
  kLauncherCapturedKey = 1,         // player, index (button), slot, code
  kLauncherCapturedPad = 2,         // player, index (button), code
  kLauncherCapturedAssistKey = 3,   // index (shortcut), code
  kLauncherCapturedAssistPad = 4,   // index (shortcut), code
  kLauncherCapturedHotkey = 5,      // index (hotkey), code, modifiers
  kLauncherCapturedCamera = 6,      // index (action), code
  kLauncherCaptureCancelled = 7,
};
struct LauncherCaptureResult {
  LauncherCaptureKind kind;
  int32_t player, index, slot, code;
  uint32_t modifiers;
};
int launcher_capture_key_event(LauncherModel *m, int scancode, unsigned modifiers, int repeat,
                               LauncherCaptureResult *out);
int launcher_capture_mouse_event(LauncherModel *m, int button, LauncherCaptureResult *out);
int launcher_capture_pad_button_event(LauncherModel *m, int button, uint32_t held_mask, LauncherCaptureResult *out);
int launcher_capture_pad_axis_event(LauncherModel *m, int axis, int value, LauncherCaptureResult *out);
// Each frame while wait_release is set: clears it once the gamepad is at rest.
void launcher_capture_poll_release(LauncherModel *m, int at_rest);

// ---- Names -------------------------------------------------------------------------------------
const char *launcher_button_name(int index);
const char *launcher_hotkey_name(int index);
const char *launcher_view_name(int index);
const char *launcher_model_relay_error_text(const char *code, int has_connection);

}  // extern "C"
