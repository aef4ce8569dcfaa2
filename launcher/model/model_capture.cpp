// launcher/model/model_capture.cpp — input sources, player options, binding
// capture and the names the controller and hotkey pages show.
//
// Index: sources and options; capture; event rules; names.
#include "launcher/model/model_capture.h"

#include <algorithm>
#include <cstring>

#include "launcher/model/model_internal.h"

namespace {

using namespace qv::launcher::model;

// The order map-all walks the PlayStation buttons: directions, left stick,
// Cross, Circle, Square, Triangle, right stick, L1, L2, R1, R2, Start,
// Select, L3, R3.
constexpr int kMapAllOrder[kLauncherPadButtons] = {0, 1, 2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                   20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// SDL's gamepad buttons and axes the capture rules name.
constexpr int kSdlButtonBack = 4;  // "select"
// The D-pad buttons run 11 to 14 as up, down, left, right, the same order as button indexes 0 to
// 3. The capture rules rely on this when they add an index to kSdlButtonDpadUp.
constexpr int kSdlButtonDpadUp = 11;
constexpr int kSdlButtonDpadRight = 14;
// Axes 0 to 3 are the two sticks; 4 and 5 are the triggers.
constexpr int kSdlAxisTriggerLeft = 4;
// The button indexes of the eight stick directions, four for each stick.
constexpr int kPsxStickFirst = 16, kPsxStickLast = 23;
constexpr int kScancodeModifierFirst = 224, kScancodeModifierLast = 231;  // Ctrl, Shift, Alt, GUI
// Mouse buttons share the key binding fields. Buttons 1 to 5 become 513 to 517, above SDL's
// scancodes, so the two cannot be confused.
constexpr int kMouseCodeBase = 512;

// An out-of-range player number lands on the nearest valid player, so the result can index the
// per-player arrays directly.
int clamp_player(int player) { return std::clamp(player, 0, kLauncherPlayers - 1); }

bool has_pad_mode_table(const LauncherModel *m) {
  return m->profile && m->profile->pad_modes && m->profile->pad_mode_count > 0;
}

// Keyboard players use the D-pad mode and gamepad players the analog mode,
// where the host lets players choose and the profile has no mode table.
void apply_source_pad_mode(LauncherModel *m, int p) {
  const VelderLauncherCGameInfo &h = m->host;
  // A profile with its own mode table decides its modes itself, so a change of source must not
  // overwrite them.
  if (!h.input_sources_offered || !h.pad_modes_offered || has_pad_mode_table(m)) return;
  if (m->settings.player_source[p] == kLauncherSourceKeyboard) m->settings.pad_mode[p] = kLauncherPadModeDpad;
  if (m->settings.player_source[p] == kLauncherSourceGamepad) m->settings.pad_mode[p] = kLauncherPadModeAnalog;
}

// gamepad_index is stored one higher than the device number, so 0 here means no gamepad is
// remembered.
void clear_device(LauncherModel *m, int p) {
  m->gamepad_device[p] = 0;
  m->settings.gamepad_index[p] = 0;
  m->gamepad_name[p][0] = '\0';
  m->settings.gamepad_guid[p][0] = '\0';
}

// Starts a button capture and ends the hotkey and camera kinds, so only one kind listens at a
// time. It clears the slot and shortcut marks, so callers set those afterwards. map_all_active is
// left alone because map-all re-arms through here for each of its buttons.
void arm(LauncherModel *m, int index, bool pad) {
  m->capture_index = index;
  m->capture_active = 1;
  m->capture_alt_slot = 0;
  m->capture_pad = pad;
  m->capture_mouse_ok = !pad;
  m->assist_capture = 0;
  m->hotkey_capture = 0;
  m->camera_capture = 0;
}

bool wants_key(const LauncherModel *m) { return m->capture_active && !m->capture_pad; }
bool wants_pad(const LauncherModel *m) { return m->capture_active && m->capture_pad; }

// The armed capture's binding into the shortcut's or the controller page
// player's button's code.
void store_binding(LauncherModel *m, int code, int32_t (&assist)[kLauncherAssistShortcuts],
                   int32_t (&binds)[kLauncherPlayers][kLauncherPadButtons]) {
  // A code whose index is out of range is dropped without a sign. For controller buttons the limit
  // is the count in the player's current pad mode, not the size of the array.
  if (m->assist_capture) {
    if (m->capture_index >= 0 && m->capture_index < kLauncherAssistShortcuts) assist[m->capture_index] = code;
  } else if (m->capture_index >= 0 && m->capture_index < launcher_model_active_button_count(m, m->config_player)) {
    binds[clamp_player(m->config_player)][m->capture_index] = code;
  }
}

void note(LauncherCaptureResult *out, LauncherCaptureKind kind, int player, int index, int slot, int code,
          unsigned modifiers = 0) {
  // The result is optional; a caller that passes null still gets the capture carried out.
  if (out) *out = LauncherCaptureResult{kind, player, index, slot, code, modifiers};
}

// After a stored binding map-all moves on; any other capture ends.
void finish(LauncherModel *m) {
  if (m->map_all_active)
    launcher_model_map_all_advance(m);
  else
    launcher_model_cancel_capture(m);
}

// The result is noted before finish, which either moves capture_index on to map-all's next button
// or clears the slot and shortcut marks.
void store_key(LauncherModel *m, int code, LauncherCaptureResult *out) {
  const bool assist = m->assist_capture;
  note(out, assist ? kLauncherCapturedAssistKey : kLauncherCapturedKey, m->config_player, m->capture_index,
       m->capture_alt_slot, code);
  launcher_model_set_captured_key(m, code);
  finish(m);
}

// Noted before finish for the same reason as in store_key. The slot is always 0, since gamepad
// captures have no alternate slot.
void store_pad(LauncherModel *m, int code, LauncherCaptureResult *out) {
  const bool assist = m->assist_capture;
  note(out, assist ? kLauncherCapturedAssistPad : kLauncherCapturedPad, m->config_player, m->capture_index, 0, code);
  launcher_model_set_captured_pad(m, code);
  finish(m);
}

// The capture's key (0: Backspace's unbinding): the camera action's key, the
// hotkey with the modifiers held (a modifier alone keeps the capture
// waiting), or the button's key; a gamepad capture takes only the unbinding.
int take_key(LauncherModel *m, int scancode, unsigned modifiers, int repeat, LauncherCaptureResult *out) {
  const bool unbind = scancode == 0;
  // Camera and hotkey captures only report their key through the result; no setting is written
  // here, so the caller has to store it.
  if (m->camera_capture) {
    note(out, kLauncherCapturedCamera, 0, m->camera_action, 0, scancode);
    m->camera_capture = 0;
    return 1;
  }
  if (m->hotkey_capture) {
    // The modifier is swallowed but nothing is reported yet. Holding Ctrl (224) and then pressing
    // another key gives one result, with Ctrl in its modifiers.
    if (!unbind && scancode >= kScancodeModifierFirst && scancode <= kScancodeModifierLast) return 1;
    note(out, kLauncherCapturedHotkey, 0, m->hotkey_index, 0, scancode, unbind ? 0 : modifiers);
    m->hotkey_capture = 0;
    return 1;
  }
  if (!m->capture_active) return 0;
  if (unbind) {
    // Zero is the unbound code for keys and gamepad buttons alike. During map-all this also moves
    // on to the next button.
    if (m->capture_pad)
      store_pad(m, 0, out);
    else
      store_key(m, 0, out);
    return 1;
  }
  // Map-all ignores repeats because it arms the next button at once: a key held a little too long
  // would otherwise fill several buttons in a row.
  if (!wants_key(m) || (repeat && m->map_all_active)) return 0;
  store_key(m, scancode, out);
  return 1;
}

}  // namespace

extern "C" {

// ---- Sources and options ---------------------------------------------------------------------

int launcher_model_cycle_player_src(LauncherModel *m, int player) {
  if (!m) return 0;
  const int p = clamp_player(player);
  int32_t &source = m->settings.player_source[p];
  // The second remainder keeps even a negative stored value within 0 to 2: from -5, the sum -4
  // leaves -1, plus 3 is 2. The remembered gamepad is not cleared, so cycling back to it finds its
  // name and GUID again.
  source = ((source + 1) % 3 + 3) % 3;
  apply_source_pad_mode(m, p);
  return source;
}

// A negative source means none, and one above the gamepad value is lowered to it. Device, name and
// GUID matter only for a gamepad; any other source forgets the old ones.
void launcher_model_set_source(LauncherModel *m, int player, int source, int device, const char *name,
                               const char *guid) {
  if (!m) return;
  const int p = clamp_player(player);
  if (source < 0) {
    m->settings.player_source[p] = kLauncherSourceNone;
    clear_device(m, p);
    return;
  }
  source = std::min(source, static_cast<int>(kLauncherSourceGamepad));
  m->settings.player_source[p] = source;
  if (source == kLauncherSourceGamepad) {
    m->gamepad_device[p] = device;
    // Device 0 is stored as 1, which leaves 0 free to mean no gamepad.
    m->settings.gamepad_index[p] = device + 1;
    copy_text(m->gamepad_name[p], name ? name : "Gamepad");
    copy_text(m->settings.gamepad_guid[p], guid);
  } else {
    clear_device(m, p);
  }
  apply_source_pad_mode(m, p);
}

// The mouse belongs to the first player and goes with the keyboard. Turning it off therefore still
// leaves that player on the keyboard.
void launcher_model_set_mouse_source(LauncherModel *m, int on) {
  if (!m || !m->host.mouse_offered) return;
  m->settings.player_source[0] = kLauncherSourceKeyboard;
  clear_device(m, 0);
  apply_source_pad_mode(m, 0);
  m->settings.mouse_with_keyboard = on ? 1 : 0;
}

void launcher_model_set_mouse_sensitivity(LauncherModel *m, float value) {
  if (m) m->settings.mouse_sensitivity = std::clamp(value, 0.01f, 0.5f);
}

void launcher_model_toggle_mouse_invert_x(LauncherModel *m) {
  if (m) m->settings.mouse_invert_x = !m->settings.mouse_invert_x;
}

void launcher_model_toggle_mouse_invert_y(LauncherModel *m) {
  if (m) m->settings.mouse_invert_y = !m->settings.mouse_invert_y;
}

void launcher_model_set_mouse_bind(LauncherModel *m, int slot, int button) {
  // Any negative button is stored as -1, so there is a single unbound value.
  if (m && slot >= 0 && slot <= 2) m->settings.mouse_bind[slot] = button < 0 ? -1 : button;
}

void launcher_model_set_gyro_sensitivity(LauncherModel *m, float value) {
  if (m && m->host.gyro_offered) m->settings.gyro_sensitivity = std::clamp(value, 0.25f, 4.0f);
}

// Modes exist for the first two players only; higher player numbers act on the second. With a mode
// table, a mode that is not listed is ignored.
void launcher_model_set_pad_mode(LauncherModel *m, int player, int mode) {
  if (!m || !m->host.input_sources_offered || !m->host.pad_modes_offered) return;
  const int p = std::clamp(player, 0, 1);
  if (has_pad_mode_table(m)) {
    for (int i = 0; i < m->profile->pad_mode_count; ++i)
      if (m->profile->pad_modes[i].mode == mode) m->settings.pad_mode[p] = mode;
    return;
  }
  // Keyboard players can only have the D-pad mode, matching what apply_source_pad_mode gives them;
  // other requests are ignored.
  if (m->settings.player_source[p] == kLauncherSourceKeyboard) {
    if (mode == kLauncherPadModeDpad) m->settings.pad_mode[p] = mode;
    return;
  }
  // A negative mode picks analog; the rest are held to 1 or 2, so 0 becomes 1 and 7 becomes 2.
  m->settings.pad_mode[p] = mode < 0 ? kLauncherPadModeAnalog : std::clamp(mode, 1, 2);
}

// Without a profile the answer is 12. With a mode table the count comes from the entry matching
// the player's current mode; if none matches, the profile's general count stands.
int launcher_model_active_button_count(const LauncherModel *m, int player) {
  if (!m || !m->profile) return 12;
  const int p = std::clamp(player, 0, 1);
  int count = m->profile->pad_button_count;
  if (has_pad_mode_table(m))
    for (int i = 0; i < m->profile->pad_mode_count; ++i)
      if (m->profile->pad_modes[i].mode == m->settings.pad_mode[p]) count = m->profile->pad_modes[i].button_count;
  // store_binding uses this count as the bound for its array index, so a profile must not be able
  // to raise it past kLauncherPadButtons.
  return std::clamp(count, 0, kLauncherPadButtons);
}

void launcher_model_deadzone_delta(LauncherModel *m, int player, int delta) {
  if (!m) return;
  int32_t &pct = m->settings.deadzone_pct[clamp_player(player)];
  // The sum is held to a percentage: 95 plus 10 gives 100, and 3 minus 5 gives 0.
  pct = std::clamp(pct + delta, 0, 100);
}

void launcher_model_set_deadzone(LauncherModel *m, int player, int value) {
  if (m) m->settings.deadzone_pct[clamp_player(player)] = std::clamp(value, 0, 100);
}

const char *launcher_model_player_src_label(const LauncherModel *m, int player) {
  if (!m) return "None";
  const int p = clamp_player(player);
  const int source = m->settings.player_source[p];
  if (source <= kLauncherSourceNone) return "None";
  if (source >= kLauncherSourceGamepad) {
    // "Gamepad" is the placeholder set_source stores when a device has no name. It is passed over
    // here so that the GUID, which tells two pads apart, can be shown instead.
    if (m->gamepad_name[p][0] && std::strcmp(m->gamepad_name[p], "Gamepad") != 0) return m->gamepad_name[p];
    return m->settings.gamepad_guid[p][0] ? m->settings.gamepad_guid[p] : "Gamepad";
  }
  if (p == 0 && m->host.mouse_offered && m->settings.mouse_with_keyboard) return "Keyboard + Mouse";
  return "Keyboard";
}

// ---- Capture -----------------------------------------------------------------------------------

int launcher_model_begin_capture(LauncherModel *m, int index) { return launcher_model_begin_capture_slot(m, index, 0); }

// Returns 1 once armed and 0 for a null model. An index out of range arms nothing and returns the
// profile's button count, so a nonzero answer alone does not prove that a capture began.
int launcher_model_begin_capture_slot(LauncherModel *m, int index, int slot) {
  if (!m) return 0;
  const int count = profile_button_count(m);
  if (index < 0 || index >= count) return count;
  arm(m, index, false);
  // Set after arm, which resets the slot to 0.
  m->capture_alt_slot = slot == 1;
  return 1;
}

int launcher_model_begin_pad_capture(LauncherModel *m, int index) {
  if (!m) return 0;
  const int count = profile_button_count(m);
  if (index < 0 || index >= count) {
    // An index out of range starts nothing new, but a button capture already running is switched
    // to listen to the gamepad.
    if (m->capture_active) m->capture_pad = 1;
    return count;
  }
  arm(m, index, true);
  return 1;
}

// Walks all buttons of a PlayStation profile in one go. It listens to the gamepad only if the
// player's source is one with a known GUID, and to the keyboard otherwise.
void launcher_model_begin_map_all(LauncherModel *m) {
  if (!is_psx(m)) return;
  const int p = clamp_player(m->config_player);
  const bool pad = m->settings.player_source[p] == kLauncherSourceGamepad && m->settings.gamepad_guid[p][0];
  arm(m, kMapAllOrder[0], pad);
  m->map_all_active = 1;
  m->map_all_step = 0;
}

// Called by finish after each stored binding. After step 3, the last direction, the step becomes 4
// and button 16, the first of the left stick, is armed; after the last step the whole capture
// ends.
void launcher_model_map_all_advance(LauncherModel *m) {
  if (!m || !m->map_all_active) return;
  if (++m->map_all_step >= kLauncherPadButtons) {
    launcher_model_cancel_capture(m);
    return;
  }
  const int button = kMapAllOrder[m->map_all_step];
  if (button >= profile_button_count(m)) {
    m->capture_active = 0;
    return;
  }
  const bool pad = m->capture_pad;
  arm(m, button, pad);
  // The button or stick just bound is usually still held. Without this wait its next event would
  // bind the following button too.
  if (pad) m->wait_release = 1;
}

void launcher_model_begin_assist_capture(LauncherModel *m, int index, int pad) {
  if (!m || index < 0 || index >= m->host.assist_shortcut_count) return;
  arm(m, index, pad != 0);
  // Must follow arm, which clears the mark; without it the code would go to a controller button
  // with the same index.
  m->assist_capture = 1;
}

// Writes only while a key capture is armed, so a stray call cannot change a binding. The armed
// state stays as it is; ending or advancing the capture is up to the caller.
void launcher_model_set_captured_key(LauncherModel *m, int code) {
  if (m && wants_key(m)) store_binding(m, code, m->settings.assist_key_binds, m->settings.key_binds);
}

void launcher_model_set_captured_pad(LauncherModel *m, int code) {
  if (m && wants_pad(m)) store_binding(m, code, m->settings.assist_pad_binds, m->settings.pad_binds);
}

// A plain button is stored as its number plus one, so that 0 can mean unbound. The direct shortcut
// instead uses the chord form, 1000 plus a bit mask, even for one button: button 3 gives 4
// normally and 1008 there.
int launcher_model_assist_pad_button_capture_binding(const LauncherModel *m, int index, int button) {
  if (button < 0 || button >= 32) return 0;
  if (m && index == m->direct_shortcut && index >= 0) return 1000 + static_cast<int>(1u << button);
  return button + 1;
}

// Copies one player's keys and gamepad buttons back from the defaults. Without saved defaults
// nothing is touched, as the copy would have no valid source.
void launcher_model_reset_player_bindings(LauncherModel *m, int player) {
  if (!m || !m->host.host_bindings || !m->has_default_settings) return;
  const int p = clamp_player(player);
  std::memcpy(m->settings.key_binds[p], m->default_settings.key_binds[p], sizeof m->settings.key_binds[p]);
  std::memcpy(m->settings.pad_binds[p], m->default_settings.pad_binds[p], sizeof m->settings.pad_binds[p]);
}

void launcher_model_reset_assist_bindings(LauncherModel *m) {
  if (!m) return;
  std::memcpy(m->settings.assist_key_binds, m->assist_key_defaults, sizeof m->settings.assist_key_binds);
  std::memcpy(m->settings.assist_pad_binds, m->assist_pad_defaults, sizeof m->settings.assist_pad_binds);
}

// Ends button, shortcut and map-all captures. Hotkey and camera captures are left running; they
// have their own cancel functions, and the Escape rule clears them itself.
void launcher_model_cancel_capture(LauncherModel *m) {
  if (!m) return;
  m->capture_active = m->capture_pad = m->capture_alt_slot = 0;
  m->assist_capture = m->map_all_active = m->wait_release = 0;
}

// Disarms the other two kinds. take_key tests the camera first, so a camera capture left on would
// receive the hotkey's key.
void launcher_model_begin_hk_capture(LauncherModel *m, int index) {
  if (!m || index < 0 || index >= kLauncherHotkeyEntries) return;
  m->capture_active = 0;
  m->camera_capture = 0;
  m->hotkey_capture = 1;
  m->hotkey_index = index;
}

void launcher_model_cancel_hk_capture(LauncherModel *m) {
  if (m) m->hotkey_capture = 0;
}

// Disarms the button and hotkey captures, so the next key can only go to this camera action.
void launcher_model_begin_camera_capture(LauncherModel *m, int action) {
  if (!m || action < 0 || action >= kLauncherCameraActions) return;
  m->capture_active = m->capture_pad = 0;
  m->hotkey_capture = 0;
  m->camera_capture = 1;
  m->camera_action = action;
}

void launcher_model_cancel_camera_capture(LauncherModel *m) {
  if (m) m->camera_capture = 0;
}

// ---- Event rules -----------------------------------------------------------------------------

int launcher_capture_key_event(LauncherModel *m, int scancode, unsigned modifiers, int repeat,
                               LauncherCaptureResult *out) {
  // The result is reset first, so the caller can read it after any return. A return of 1 means the
  // key was consumed, not that something was bound: a lone modifier in a hotkey capture returns 1
  // with nothing captured.
  note(out, kLauncherCapturedNothing, 0, 0, 0, 0);
  if (!m) return 0;
  const bool armed = m->capture_active || m->hotkey_capture || m->camera_capture;
  // Escape cancels whichever kind is armed, so it cannot be bound while capturing. With nothing
  // armed it is left to the caller.
  if (scancode == kLauncherScancodeEscape) {
    if (!armed) return 0;
    launcher_model_cancel_capture(m);
    m->hotkey_capture = m->camera_capture = 0;
    note(out, kLauncherCaptureCancelled, 0, 0, 0, 0);
    return 1;
  }
  // A fresh press unbinds and ends the capture; a repeat is an ordinary
  // key, so a Backspace held since before the capture binds itself.
  if (scancode == kLauncherScancodeBackspace && armed && !repeat) return take_key(m, 0, 0, 0, out);
  return take_key(m, scancode, modifiers, repeat, out);
}

int launcher_capture_mouse_event(LauncherModel *m, int button, LauncherCaptureResult *out) {
  note(out, kLauncherCapturedNothing, 0, 0, 0, 0);
  // Only key captures for buttons and shortcuts take the mouse; hotkey and camera captures do not
  // set capture_active and so ignore it.
  if (!m || !wants_key(m) || !m->capture_mouse_ok || button < 1 || button > 5) return 0;
  store_key(m, kMouseCodeBase + button, out);
  return 1;
}

int launcher_capture_pad_button_event(LauncherModel *m, int button, uint32_t held_mask, LauncherCaptureResult *out) {
  note(out, kLauncherCapturedNothing, 0, 0, 0, 0);
  if (!m || !wants_pad(m) || m->wait_release || button < 0 || button >= 32) return 0;
  if (m->assist_capture) {
    // The new button is added to the held ones, so the mask is right whether or not the caller has
    // already counted it.
    const uint32_t mask = held_mask | (1u << button);
    // Two or more held buttons make a chord, stored as 1000 plus the mask: buttons 0 and 1 give
    // mask 3 and code 1003.
    if (__builtin_popcount(mask) >= 2) {
      store_pad(m, 1000 + static_cast<int>(mask), out);
      return 1;
    }
    // Select alone is not bound, which lets it begin a chord. With it held, button 0 gives mask 17
    // and code 1017. Any other button pressed alone binds at once.
    if (button == kSdlButtonBack) return 0;
    store_pad(m, launcher_model_assist_pad_button_capture_binding(m, m->capture_index, button), out);
    return 1;
  }
  if (is_psx(m)) {
    const bool dpad = button >= kSdlButtonDpadUp && button <= kSdlButtonDpadRight;
    // A direction takes only its own D-pad button: index 2, left, accepts button 13 and nothing
    // else. The other indexes refuse the D-pad. A refused press returns 0 and the capture goes on
    // waiting.
    if (m->capture_index <= 3) {
      if (button != kSdlButtonDpadUp + m->capture_index) return 0;
    } else if (dpad) {
      return 0;
    }
  }
  store_pad(m, button + 1, out);
  return 1;
}

int launcher_capture_pad_axis_event(LauncherModel *m, int axis, int value, LauncherCaptureResult *out) {
  note(out, kLauncherCapturedNothing, 0, 0, 0, 0);
  if (!m || !wants_pad(m) || m->wait_release || axis < 0 || axis > 5) return 0;
  // Movement up to the threshold in either direction is ignored, so a resting or slightly drifting
  // stick binds nothing.
  if (value > -kLauncherAxisThreshold - 1 && value <= kLauncherAxisThreshold) return 0;
  const bool trigger = axis >= kSdlAxisTriggerLeft;
  // On a PlayStation profile a stick can only be bound to a stick direction, so brushing it does
  // not fill in a face button. Triggers may serve any button, and shortcuts take either.
  if (is_psx(m) && !m->assist_capture && !trigger &&
      (m->capture_index < kPsxStickFirst || m->capture_index > kPsxStickLast))
    return 0;
  // Each axis has two codes, the even one for its negative side: axis 1 gives 102 or 103, axis 5
  // pushed positive gives 111. Single buttons end at 32 and chords start above 1000, so the ranges
  // never meet.
  store_pad(m, value < 0 ? 100 + 2 * axis : 101 + 2 * axis, out);
  return 1;
}

// Lifts the wait that map-all sets between gamepad buttons. Until the caller reports the pad at
// rest, button and axis events are both turned away, so this has to be polled while map-all runs.
void launcher_capture_poll_release(LauncherModel *m, int at_rest) {
  if (m && m->wait_release && at_rest) m->wait_release = 0;
}

// ---- Names ---------------------------------------------------------------------------------------

const char *launcher_button_name(int index) {
  static const char *const kNames[] = {"Up", "Down", "Left", "Right", "A", "B", "X", "Y", "L", "R", "Start", "Select"};
  return index >= 0 && index < 12 ? kNames[index] : "?";
}

const char *launcher_hotkey_name(int index) {
  // The array takes its size from kLauncherHotkeyEntries. Raising that constant without adding a
  // name leaves a null pointer in the table, which the range test below would let through.
  static const char *const kNames[kLauncherHotkeyEntries] = {
      "Fullscreen",    "Reset",     "Pause",          "Pause (dimmed)",   "Fast-forward",     "Window bigger",
      "Window smaller", "Volume up", "Volume down",   "FPS readout",      "Toggle renderer",  "Solar level up",
      "Solar level down", "Resume live solar", "Rewind", "Save states menu", "Open launcher", "Fast-forward toggle"};
  return index >= 0 && index < kLauncherHotkeyEntries ? kNames[index] : "?";
}

const char *launcher_view_name(int index) {
  static const char *const kNames[] = {"Dashboard", "Settings", "Controller", "Netplay",
                                       "Mods",      "Assist Tools", "Credits", "Lobby"};
  return index >= 0 && index < 8 ? kNames[index] : "?";
}

// Returns null for an empty or unknown code, so the caller must be ready to show nothing or a text
// of its own. has_connection matters only for relay_unavailable, where it separates a guest who is
// not connected yet from a port that cannot be reached.
const char *launcher_model_relay_error_text(const char *code, int has_connection) {
  if (empty(code)) return nullptr;
  if (std::strcmp(code, "ice_not_connected") == 0)
    return "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show "
           "connected, remove anyone stuck, and press Play again. Spectators can't join a match carried by the host.";
  if (std::strcmp(code, "host_relay_unproven") == 0)
    return "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
           "connected, then press Play again.";
  if (std::strcmp(code, "host_relay_spectators") == 0)
    return "A match carried by the host can't include spectators. Remove them and press Play again.";
  if (std::strcmp(code, "relay_unavailable") == 0)
    return has_connection ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each "
                            "seat to show connected and remove any spectators."
                          : "Couldn't start through the host. A guest can't reach your port, or no public endpoint "
                            "was found. Check port forwarding/UPnP and remove any spectators.";
  return nullptr;
}

}  // extern "C"
