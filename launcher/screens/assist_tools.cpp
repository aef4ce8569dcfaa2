// launcher/screens/assist_tools.cpp — the Assist Tools page (the assist
// switch, the fast-forward speed and a keyboard and a controller binding per
// host action) and the labels of controller binding codes.
//
// Binding codes: 0 or less unbound; 1..99 button code - 1; 100..999 axis
// (code / 2) - 50, positive when odd; 1000 and above a chord, bit i of
// (code - 1000) for each button i held together.
#include <SDL2/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_capture.h"
#include "launcher/screens/screens.h"

namespace {

// Draws the Assist Tools page and supplies the shortcut rows, labels and capture checks that the
// controller view uses too. Each frame is built afresh from LauncherModel: draw_assist_tools
// counts the actions, draw_shortcuts adds the headings, reset button and status line, and
// assist_shortcut_row turns a click into a capture held by the model, which the labels of the next
// frame show. A shortcut's key lives either in a tied Hotkeys entry or in the shortcut's own
// field, and assist_shortcut_hotkey decides which for display, capture and reset alike. Controller
// bindings stay in the shortcut's own field.
constexpr int kAxisCodeFirst = 100, kChordCodeFirst = 1000;
// In bytes, without the terminator: a full label just fits the 96-byte buffer in
// assist_shortcut_labels.
constexpr size_t kPadLabelMax = 95;

// One button or one axis direction, 1 to 999; unbound codes and chords fail. The row label and the
// Select hint both use this test, so they agree on which bindings need Select.
bool single_code(int code) { return code >= 1 && code < kChordCodeFirst; }

bool is_psx(const LauncherModel *m) { return launcher_model_profile_is(m, "psx") != 0; }

// A count without a label table means no actions, so a loop bounded by this can index the table
// without a null check, though a single label may still be null.
int action_count(const LauncherModel *m) {
  return m->host.assist_shortcut_labels ? m->host.assist_shortcut_count : 0;
}

}  // namespace

// Returns the Hotkeys entry a shortcut is tied to, or -1 when its key lives in assist_key_binds. A
// missing table and an entry outside the Hotkeys range also give -1, so a result of 0 or more can
// index hotkey_label directly.
int assist_shortcut_hotkey(const LauncherModel *m, int index) {
  if (!m || !m->host.assist_shortcut_hotkeys || index < 0 || index >= action_count(m) ||
      index >= kLauncherAssistShortcuts)
    return -1;
  const int hotkey = m->host.assist_shortcut_hotkeys[index];
  return hotkey >= 0 && hotkey < kLauncherHotkeyEntries ? hotkey : -1;
}

// Covers keyboard captures only, in both forms: one into the shortcut's own field, or one into a
// Hotkeys entry that some shortcut is tied to. A capture of an unrelated Hotkeys entry does not
// count.
bool assist_shortcut_key_listening(const LauncherModel *m) {
  if (!m) return false;
  if (m->capture_active && m->assist_capture && !m->capture_pad) return true;
  if (!m->hotkey_capture) return false;
  for (int i = 0; i < action_count(m); ++i)
    if (assist_shortcut_hotkey(m, i) == m->hotkey_index) return true;
  return false;
}

const char *settings_pad_button_label(int button) {
  const char *name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
  // SDL returns null for a button number it does not know, which the high bits of a chord can
  // reach.
  if (!name || !name[0]) return "button";
  static const char *const kRenamed[][2] = {
      {"back", "select"}, {"leftstick", "l3"}, {"rightstick", "r3"}, {"leftshoulder", "l1"}, {"rightshoulder", "r1"}};
  for (const auto &r : kRenamed)
    if (std::strcmp(name, r[0]) == 0) return r[1];
  return name;
}

// Writes the label cut to fit and always terminated, and returns its length in bytes without the
// terminator; a null or zero-sized buffer gets nothing and returns 0. Code 5 is button 4, SDL's
// "back", and reads "select".
int settings_pad_label(int code, char *out, size_t size) {
  std::string text;
  if (code >= 1 && code < kAxisCodeFirst) {
    text = settings_pad_button_label(code - 1);
  } else if (code >= kAxisCodeFirst && code < kChordCodeFirst) {
    // Integer division drops the direction bit, so each axis owns two codes: 100 and 101 both give
    // axis 0, shown as "leftx-" and "leftx+".
    const char *axis = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code / 2 - 50));
    text = std::string(axis && axis[0] ? axis : "axis") + (code % 2 ? '+' : '-');
  } else if (code >= kChordCodeFirst) {
    // Code 1003 leaves mask 3, bits 0 and 1, and reads "a + b". Code 1000 leaves an empty mask,
    // adds no text and so ends up as "(unbound)".
    const unsigned mask = static_cast<unsigned>(code - kChordCodeFirst);
    for (int bit = 0; bit < 32; ++bit)
      if (mask >> bit & 1u) text += (text.empty() ? "" : " + ") + std::string(settings_pad_button_label(bit));
  }
  if (text.empty()) text = "(unbound)";
  if (text.size() > kPadLabelMax) text.resize(kPadLabelMax);
  if (!out || !size) return 0;
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

// Only the psx profile ties the controller column to a pad: player 1 must use a gamepad source and
// that pad must be in g_pads now. Other profiles, or none, show the column regardless.
bool assist_pad_column_available(const LauncherModel *m) {
  if (!m || !m->profile || !is_psx(m)) return true;
  if (m->settings.player_source[0] != kLauncherSourceGamepad) return false;
  const char *guid = m->settings.gamepad_guid[0];
  for (int i = 0; i < g_pad_count; ++i) {
    // Either match is enough: the instance id picks the exact device, while the stored GUID
    // accepts any connected pad that reports it. A device of 0 leaves only the GUID.
    if (m->gamepad_device[0] != 0 && g_pads[i].instance_id == m->gamepad_device[0]) return true;
    if (guid[0] && std::strcmp(g_pads[i].guid, guid) == 0) return true;
  }
  return false;
}

// Builds both button texts and listening flags for one shortcut. The caller supplies the listening
// texts, since the two pages have different room for them.
AssistShortcutLabels assist_shortcut_labels(const LauncherModel *m, int i, const char *key_listening,
                                           const char *pad_listening) {
  AssistShortcutLabels out{};
  const bool listening = m->capture_active && m->assist_capture && m->capture_index == i;
  out.pad_listening = listening && m->capture_pad;
  const int hotkey = assist_shortcut_hotkey(m, i);
  const char *key_name = "";
  if (hotkey >= 0) {
    // The Hotkeys panel's entry: its chord from config.ini, its capture.
    out.key_listening = m->hotkey_capture && m->hotkey_index == hotkey;
    key_name = m->hotkey_label[hotkey];
  } else {
    out.key_listening = listening && !m->capture_pad;
    // Scancodes of 0 or less mean no key; the empty name then falls through to "(unbound)" below.
    const int key = m->settings.assist_key_binds[i];
    key_name = key > 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "";
  }
  // ImGui hashes only the part from "###" on, so the button keeps its identity when its text
  // changes from a key name to the listening prompt.
  std::snprintf(out.key, sizeof out.key, "%s###key",
                out.key_listening ? key_listening : key_name && key_name[0] ? key_name : "(unbound)");
  const int code = m->settings.assist_pad_binds[i];
  char pad[96];
  settings_pad_label(code, pad, sizeof pad);
  if (out.pad_listening)
    std::snprintf(out.pad, sizeof out.pad, "%s###pad", pad_listening);
  else if (is_psx(m) && single_code(code))
    std::snprintf(out.pad, sizeof out.pad, "select + %s###pad", pad);
  else
    std::snprintf(out.pad, sizeof out.pad, "%s###pad", pad);
  return out;
}

// Draws one table row and starts captures on a click. The caller's button function gives the look
// and receives t untouched, so t may be null if that function ignores it. PushID(i) keeps the
// "###key" and "###pad" ids of different rows apart.
void assist_shortcut_row(LauncherModel *m, const LauncherTheme *t, int i, bool pad_column, const char *key_listening,
                         const char *pad_listening, AssistCaptureButton button) {
  ImGui::PushID(i);
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(m->host.assist_shortcut_labels[i] ? m->host.assist_shortcut_labels[i] : "");
  ImGui::TableNextColumn();
  // Taken before either button is drawn, so a capture started by a click in this row shows from
  // the next frame.
  const AssistShortcutLabels labels = assist_shortcut_labels(m, i, key_listening, pad_listening);
  if (button(t, labels.key, labels.key_listening)) {
    // A shortcut the host ties to a Hotkeys entry captures that entry: the game
    // reads these keys only from the Hotkeys entries in config.ini, so a key
    // captured into the shortcut's own field would show as bound and never act.
    const int hotkey = assist_shortcut_hotkey(m, i);
    if (hotkey >= 0)
      launcher_model_begin_hk_capture(m, hotkey);
    else
      launcher_model_begin_assist_capture(m, i, 0);
  }
  if (pad_column) {
    ImGui::TableNextColumn();
    // No Hotkeys lookup here: a controller binding goes to the shortcut's own field even when its
    // key is tied to an entry.
    if (button(t, labels.pad, labels.pad_listening)) launcher_model_begin_assist_capture(m, i, 1);
  }
  ImGui::PopID();
}

// Shown once for the whole table, when at least one binding is a single button or axis; with only
// chords or unbound shortcuts there is nothing to explain.
void draw_assist_pad_chord_hint(const LauncherModel *m, const LauncherTheme *theme) {
  if (!m || !is_psx(m)) return;
  bool single = false;
  for (int i = 0; i < action_count(m); ++i) single = single || single_code(m->settings.assist_pad_binds[i]);
  if (!single) return;
  shell_text(shell_color(theme->text_muted),
             "Single-button shortcuts fire with Select held; capture two buttons together for a chord without Select.",
             true);
}

namespace {

// The shortcut table: an action per row, its key and (with a gamepad) its
// button; a click listens for a new one.
void draw_shortcut_table(LauncherModel *m, int actions, bool pad_column) {
  // EndTable may be called only after BeginTable returned true, hence the early return. The column
  // count here must match the setup calls below and the cells each row draws, all governed by
  // pad_column.
  if (!ImGui::BeginTable("assist_binds", pad_column ? 3 : 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit))
    return;
  ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, 150);
  ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180);
  if (pad_column) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180);
  ImGui::TableHeadersRow();
  const auto button = [](const LauncherTheme *, const char *label, bool) {
    return ImGui::Button(label, ImVec2(170, 0));
  };
  for (int i = 0; i < actions; ++i)
    assist_shortcut_row(m, nullptr, i, pad_column, "[ press a key... ]", "[ press a button... ]", button);
  ImGui::EndTable();
}

// The assist controls (or host shortcuts) with their reset button.
void draw_shortcuts(LauncherModel *m, const LauncherTheme *theme, int actions) {
  const LauncherTheme &t = *theme;
  ImGui::Dummy(ImVec2(0, 8));
  const bool assist = m->host.assist_tools_offered != 0;
  if (actions <= 0) return;
  shell_text(shell_color(t.accent), assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
  shell_text(shell_color(t.text_muted), assist ? "Global controls; they only operate while Assist Tools is enabled."
                                             : "Press a controller button or chord.");
  // Read once per frame so that the header, the rows and the message under the table agree.
  const bool pad_column = assist_pad_column_available(m);
  draw_shortcut_table(m, actions, pad_column);
  if (pad_column)
    draw_assist_pad_chord_hint(m, theme);
  else
    shell_text(shell_color(t.text_muted), m->settings.player_source[0] == kLauncherSourceGamepad
                                             ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                             : "Controller shortcuts hidden: set Player 1's input source to a gamepad.",
               true);
  if (shell_button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts")) {
    launcher_model_reset_assist_bindings(m);
    // The model's reset is followed by one for each tied Hotkeys entry, because those keys are
    // kept outside the shortcut's own field.
    for (int i = 0; i < actions; ++i)
      if (assist_shortcut_hotkey(m, i) >= 0) launcher_binds_reset_hotkey(m, assist_shortcut_hotkey(m, i));
  }
  // The first test also catches controller captures; the second adds keys being captured through a
  // Hotkeys entry.
  if ((m->capture_active && m->assist_capture) || assist_shortcut_key_listening(m))
    shell_text(shell_color(t.warn), "Listening... (Esc cancels, Backspace unbinds)");
}

}  // namespace

void draw_assist_tools(LauncherModel *m, const LauncherTheme *theme) {
  const LauncherTheme &t = *theme;
  shell_child_begin("assist_tools_page", 0.0f, 0.0f, true);
  eyebrow_tracked(launcher_i18n_text("ASSIST TOOLS / CHEATS"));
  // ImGui edits a bool while the setting is an int, so a copy is edited and written back only on a
  // change.
  bool enabled = m->settings.assist_enabled != 0;
  if (ImGui::Checkbox(launcher_i18n_text("Enable Assist Tools / Cheats"), &enabled))
    m->settings.assist_enabled = enabled ? 1 : 0;
  ImGui::Dummy(ImVec2(0, 6));
  const char *disclosure = m->host.assist_text;
  shell_text(shell_color(t.text_muted),
             disclosure ? disclosure
                        : "This optional host mode enables game-specific convenience features. The game window should "
                          "disclose when it is active.",
             true);
  // A host with a single speed, or no range at all, gets no slider.
  if (m->fast_forward_min < m->fast_forward_max) {
    ImGui::Dummy(ImVec2(0, 8));
    shell_text(shell_color(t.accent), launcher_i18n_text("FAST-FORWARD SPEED"));
    shell_text(shell_color(t.text_muted), "Target emulation speed while Fast-forward is held or latched.");
    ImGui::SetNextItemWidth(360);
    ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fast_forward_speed, m->fast_forward_min,
                     m->fast_forward_max, "%dx");
  }
  const int actions = action_count(m);
  if (m->host.assist_shortcut_count > 0) draw_shortcuts(m, theme, actions);
  shell_child_end();
}
