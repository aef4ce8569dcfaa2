// launcher/screens/controller_view_other.cpp — the controller view's
// sections that only other console profiles, other host offers or a mod
// camera feature reach: the SNES and N64 gamepad profile buttons, the
// controller pak, mouse, motion sensor and 3D camera sections, the generic
// binding grid with its auto-map sequence, and the light gun. With the
// PlayStation profile and this program's host none of them is drawn.
//
// Index: shared; gamepad profiles of other consoles; pak, mouse, motion,
// camera; generic grid; light gun.
#include <SDL2/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "launcher/kit/page_state.h"
#include "launcher/kit/shell_layout.h"
#include "launcher/kit/shell_theme.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/controller_view_internal.h"
#include "launcher/screens/screens.h"
#include "launcher/screens/settings_rows.h"
#include "launcher/window/launcher_input.h"

namespace qv::launcher::screens {
namespace {

// ImGui::GetTime() counts in seconds, so this is added to it to get the moment when the saved note
// disappears.
constexpr double kSavedNoteSeconds = 2.5;
constexpr float kDeleteW = 130, kPopupInputW = 320, kPopupButtonW = 120, kSliderW = 200, kMeterMaxW = 360;
// kGyroLimit is both the clamp of gyro_output and the full-scale value of the meter, so a clamped
// output ends exactly at the meter's edge. The readout text in motion_section spells out 1536 by
// itself and has to follow a change here.
constexpr float kMeterH = 26, kGyroLimit = 1536;
constexpr int kMaxGridColumns = 4;

const char *const kMouseRows[] = {"Left click", "Right click", "Middle click"};
const char *const kActionLabels[] = {"Look up",    "Look down", "Look left", "Look right", "Roll left",       "Roll right",
                                     "Zoom in",    "Zoom out",  "Sprites smaller", "Sprites larger", "Reset view",
                                     "Toggle Voxel 3D"};
// Read with the same action index as kActionLabels, so a new camera action needs an entry in both
// tables, in the same order. "-" is plain text shown for an action without a gamepad default.
const char *const kPadDefaults[] = {"Right stick up", "Right stick down", "Right stick left", "Right stick right", "-", "-",
                                    "-",              "-",                "-",                "-",                 "-", "-"};
static_assert(sizeof kActionLabels / sizeof *kActionLabels == kLauncherCameraActions);

// The rename popups of the two other gamepad profiles, the N64's saved note
// and the auto-map sequence; launcher-wide.
struct OtherViewState {
  // The size 64 is repeated as a literal in the snprintf that fills the buffer and in the
  // InputText that edits it; change the three together.
  char snes_rename_buf[64], n64_rename_buf[64];
  bool snes_rename_open, n64_rename_open;
  // Compared with ImGui::GetTime(); the initial 0 lies in the past, so no note shows before the
  // first save.
  double n64_saved_until;
  // Player -1 matches no real player index, so the tests of a.player == p fail while nothing runs.
  // There is one sequence for all players: starting it for another player replaces the running
  // one.
  AutoMapState automap{-1, -1};
};
OtherViewState s_other;

bool profile_is(const LauncherModel *m, const char *id) { return launcher_model_profile_is(m, id) != 0; }

// True only with the gamepad source and a recorded device id. An empty id string means no device,
// and the profile buttons are then disabled.
bool has_device(const LauncherModel *m, int p) {
  return m->settings.player_source[p] == kLauncherSourceGamepad && m->settings.gamepad_guid[p][0];
}

void heading(const char *text) { eyebrow_tracked(launcher_i18n_text(text)); }

template <typename Draw>
void section(const char *id, Draw draw) {
  // The end call runs even when begin returns false, the pairing Dear ImGui requires of child
  // windows. Only the drawing is skipped, so draw must not hold work that has to happen in each
  // frame.
  if (shell_child_begin(id, 0.0f, 0.0f, true)) draw();
  shell_child_end();
}

// ---- Gamepad profiles of other consoles ---------------------------------------------------------

// The texts and calls of one console's gamepad-profile block.
struct GamepadProfileBlock {
  const char *save, *rename, *remove, *remove_tip, *popup_title, *popup_text, *input_id;
  void (*save_fn)(LauncherModel *, int);
  void (*rename_fn)(LauncherModel *, int, const char *);
  void (*delete_fn)(LauncherModel *, int);
  // buf and open point into s_other, because the block itself is a temporary rebuilt for each call
  // while the popup's text and request must last across frames.
  char *buf;
  bool *open;
  double *saved_until;  // null: no saved note
};

// Runs in each frame in which the block is drawn, not only after a click: the open flag is a
// one-time request that turns into an ImGui popup here, and from then on ImGui keeps the popup's
// state. The translated title is the popup's id, so OpenPopup and BeginPopupModal must get the
// same string at the same id level.
void rename_popup(LauncherModel *m, int p, const GamepadProfileBlock &b) {
  const char *title = launcher_i18n_text(b.popup_title);
  if (*b.open) {
    ImGui::OpenPopup(title);
    *b.open = false;
    // Centred on the main viewport when it opens.
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    // Applies to the next window begun, which is the modal below, so nothing that begins a window
    // may come between. The pivot 0.5, 0.5 places the popup's middle, not its corner, on the given
    // point.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + vp->Size.y / 2), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
  }
  // EndPopup may be called only when this returned true, hence the early return.
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  ImGui::TextUnformatted(launcher_i18n_text(b.popup_text));
  ImGui::SetNextItemWidth(kPopupInputW);
  const bool enter = ImGui::InputText(b.input_id, b.buf, 64, ImGuiInputTextFlags_EnterReturnsTrue);
  if (shell_button(launcher_i18n_text("Cancel"), ImVec2(kPopupButtonW, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  ImGui::BeginDisabled(!b.buf[0]);
  const bool ok = shell_button("OK", ImVec2(kPopupButtonW, 0));
  ImGui::EndDisabled();
  // The disabled OK button does not stop the Enter key in the text field, so the empty name is
  // tested again here. An empty name leaves the popup open.
  if ((ok || enter) && b.buf[0]) {
    // The launcher_binds calls in this file take the player counted from 1, while the
    // launcher_model calls and the settings arrays count from 0. Player index 0 is passed as 1
    // here.
    b.rename_fn(m, p + 1, b.buf);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// Save and Delete act at once, while Rename only fills the buffer and raises the open flag.
// rename_popup is called after EndDisabled, so the popup is not drawn in the disabled state, and
// it sees the flag in the same frame as the click.
void gamepad_profile_block(LauncherModel *m, const LauncherTheme *t, int p, const GamepadProfileBlock &b) {
  ImGui::BeginDisabled(!has_device(m, p));
  if (shell_button(launcher_i18n_text(b.save))) {
    b.save_fn(m, p + 1);
    if (b.saved_until) *b.saved_until = ImGui::GetTime() + kSavedNoteSeconds;
  }
  // A block without a saved note explains its save button with a tooltip instead; the null
  // saved_until chooses between the two.
  if (!b.saved_until)
    row_tooltip("Store this controller's mapping, name and deadzone so it comes back next time it is selected", true,
                true);
  ImGui::SameLine();
  if (shell_button(launcher_i18n_text(b.rename))) {
    // Starts the edit from the current name, cut to 63 characters. It happens only on the click,
    // as refilling the buffer later would overwrite what the user types.
    std::snprintf(b.buf, 64, "%s", m->gamepad_name[p]);
    *b.open = true;
  }
  // Pushes Delete to the right edge, with its left side kDeleteW before the end of the content. In
  // a narrow window the max keeps it behind Rename rather than on top of it.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - kDeleteW));
  if (shell_button(launcher_i18n_text(b.remove), ImVec2(kDeleteW, 0))) b.delete_fn(m, p + 1);
  row_tooltip(b.remove_tip, true, true);
  ImGui::EndDisabled();
  rename_popup(m, p, b);
  if (b.saved_until && ImGui::GetTime() < *b.saved_until) shell_text(shell_color(t->accent), "Input Profile Saved!");
}

}  // namespace

void other_source_additions(LauncherModel *m, const LauncherTheme *t, int p) {
  // Only these two profile ids draw something; with another profile the source section stays as it
  // is. The SNES block passes null for the saved note, the N64 block passes its timer.
  if (profile_is(m, "snes"))
    gamepad_profile_block(m, t, p,
                          {"Save Profile", "Rename", "Delete Profile",
                           "Forget this controller's saved profile. The mapping in use is not changed.",
                           "Rename Controller", "Display name for this controller:", "##snes_rename_pad",
                           launcher_binds_save_snes_gamepad, launcher_binds_rename_snes_gamepad,
                           launcher_binds_delete_snes_gamepad, s_other.snes_rename_buf, &s_other.snes_rename_open,
                           nullptr});
  else if (profile_is(m, "n64"))
    gamepad_profile_block(m, t, p,
                          {"Save Profile", "Rename Gamepad", "Delete Gamepad",
                           "Forget this controller's saved mapping, name and deadzone.", "Rename Gamepad",
                           "Display name for this gamepad:", "##n64_rename_pad", launcher_binds_save_n64_gamepad,
                           launcher_binds_rename_n64_gamepad, launcher_binds_delete_n64_gamepad,
                           s_other.n64_rename_buf, &s_other.n64_rename_open, &s_other.n64_saved_until});
}

// ---- Pak, mouse, motion and camera ----------------------------------------------------------------

namespace {

void pak_section(LauncherModel *m, const LauncherTheme *t, int p) {
  heading("CONTROLLER PAK");
  // Gives the picker and the card ids of their own per player, so widget state of one player's pak
  // section is not taken for another's.
  ImGui::PushID(p);
  pak_kind_picker(m, p, ImGui::GetContentRegionAvail().x);
  if (launcher_model_tpak_enabled(m, p)) {
    ImGui::Dummy(ImVec2(0, 8));
    draw_pak_card(m, t, p, ImGui::GetContentRegionAvail().x);
  }
  ImGui::PopID();
}

void mouse_section(LauncherModel *m, const LauncherTheme *t) {
  heading("MOUSE");
  VelderLauncherCSettings &s = m->settings;
  row_begin(t, "Sensitivity", kSliderW);
  // The slider edits a copy and the setter is called only on a change, so the model decides what
  // is stored.
  float sensitivity = s.mouse_sensitivity;
  ImGui::SetNextItemWidth(kSliderW);
  if (ImGui::SliderFloat("##msens", &sensitivity, 0.01f, 0.5f, "%.2f")) launcher_model_set_mouse_sensitivity(m, sensitivity);
  if (row_checkbox(launcher_i18n_text("Invert X"), s.mouse_invert_x != 0)) launcher_model_toggle_mouse_invert_x(m);
  if (row_checkbox(launcher_i18n_text("Invert Y"), s.mouse_invert_y != 0)) launcher_model_toggle_mouse_invert_y(m);
  // Without a profile this is 0: the input loop does not run, the short-circuit below never
  // touches the profile, and the combos offer just "None".
  const int inputs = m->profile ? std::min(m->profile->pad_button_count, kLauncherPadButtons) : 0;
  for (int row = 0; row < 3; ++row) {
    ImGui::PushID(row);
    row_begin(t, kMouseRows[row], kSliderW);
    const int bound = s.mouse_bind[row];
    // A stored input outside the current profile's range is shown as "None" but left as stored
    // until the user picks something. With 8 inputs, a binding of 10 reads "None", and 7 reads as
    // the last input's name.
    const char *shown = bound >= 0 && bound < inputs ? m->profile->pad_buttons[bound] : "None";
    ImGui::SetNextItemWidth(kSliderW);
    if (ImGui::BeginCombo("##mbtn", shown)) {
      if (ImGui::Selectable("None", bound < 0 || bound >= inputs)) launcher_model_set_mouse_bind(m, row, -1);
      for (int j = 0; j < inputs; ++j) {
        ImGui::PushID(j);
        if (ImGui::Selectable(m->profile->pad_buttons[j], j == bound)) launcher_model_set_mouse_bind(m, row, j);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
  }
}

// Player 1's gamepad among the open ones, by instance id or recorded device id.
const LauncherGamepadInfo *player1_gamepad(const LauncherModel *m) {
  if (m->settings.player_source[0] != kLauncherSourceGamepad) return nullptr;
  // g_pad_count is capped to the number of entries in use here. The instance id 0 and an empty
  // recorded id count as not set and match nothing; the pointer returned is into g_pads, so it is
  // used within the frame and not kept.
  for (int i = 0; i < std::min(g_pad_count, kLauncherOpenGamepads); ++i)
    if ((m->gamepad_device[0] && g_pads[i].instance_id == m->gamepad_device[0]) ||
        (m->settings.gamepad_guid[0][0] && std::strcmp(g_pads[i].guid, m->settings.gamepad_guid[0]) == 0))
      return &g_pads[i];
  return nullptr;
}

// Draws the output as a bar from the centre, leftwards when negative. At 360 wide, an output of
// -384 ends 180 * 384 / 1536 = 45 pixels left of the centre.
void gyro_meter(const LauncherTheme *t, float output, bool gyro) {
  const float w = std::min(ImGui::GetContentRegionAvail().x, kMeterMaxW);
  const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + w, a.y + kMeterH);
  // Shapes added to the draw list take no room in the layout; this item reserves the meter's area.
  // Its width is kept at 1 or more because Dear ImGui does not accept a zero-sized invisible
  // button.
  ImGui::InvisibleButton("##gyro_meter", ImVec2(std::max(w, 1.0f), kMeterH));
  ImDrawList *d = ImGui::GetWindowDrawList();
  d->AddRectFilled(a, b, ImGui::GetColorU32(shell_color(t->control)), t->radius_s);
  d->AddRect(a, b, ImGui::GetColorU32(shell_color(t->border)), t->radius_s);
  const float cx = a.x + w / 2;
  // The marks are fractions of the whole width, so 0.4 stands at 0.8 of the half scale, about 1229
  // of 1536.
  for (const float f : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
    const bool centre = f == 0.0f;
    d->AddLine(ImVec2(cx + f * w, a.y + 7), ImVec2(cx + f * w, b.y - 7),
               ImGui::GetColorU32(shell_color(centre ? t->text_muted : t->border)), centre ? 2.0f : 1.0f);
  }
  if (output == 0) return;
  const float end = cx + w / 2 * output / kGyroLimit;
  // The end may lie on either side of the centre, so min and max put the rectangle's corners in
  // order.
  d->AddRectFilled(ImVec2(std::min(cx, end), a.y + 9), ImVec2(std::max(cx, end), b.y - 9),
                   ImGui::GetColorU32(shell_color(t->accent)), 3);
  d->AddRectFilled(ImVec2(end - 1.5f, a.y + 9), ImVec2(end + 1.5f, b.y - 9),
                   ImGui::GetColorU32(shell_color(gyro ? t->ok : t->warn)));
}

void motion_section(LauncherModel *m, const LauncherTheme *t) {
  heading("MOTION");
  row_begin(t, "Gyro sensitivity", kSliderW);
  float sensitivity = m->settings.gyro_sensitivity;
  ImGui::SetNextItemWidth(kSliderW);
  if (ImGui::SliderFloat("##gyrosens", &sensitivity, 0.25f, 4.0f, "%.2fx")) launcher_model_set_gyro_sensitivity(m, sensitivity);
  const LauncherGamepadInfo *pad = player1_gamepad(m);
  // Stay 0 without a usable sensor, so the meter is drawn empty and the readout shows zeros
  // instead of the section changing its height.
  float rate = 0, output = 0;
  if (!pad) {
    ImGui::TextUnformatted("No gyro controller detected");
  } else if (!pad->gyro_valid) {
    ImGui::TextUnformatted("Selected controller has no gyro sensor");
  } else {
    rate = pad->gyro_z;
    output = gyro_output(rate, m->settings.gyro_sensitivity);
    ImGui::TextUnformatted(pad->name);
  }
  gyro_meter(t, output, pad && pad->gyro_valid);
  ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
  shell_text(shell_color(t->text_muted),
             "A compatible controller motion sensor is used automatically. Mouse drag remains available as a fallback.",
             true);
}

// Whether a feature row adds camera controls: its camera flag (which this
// program's provider never sets).
bool feature_adds_camera(const VelderLauncherCModFeature &row) { return row.camera != 0; }

// Whether the first camera feature of the provider is enabled.
bool camera_feature_enabled(const LauncherModel *m) {
  const VelderLauncherCModProvider *provider = m->host.mod_provider;
  if (!provider || !provider->feature_count || !provider->feature_get) return false;
  const int count = provider->feature_count(provider->user);
  // The first row with a camera decides alone: when it is disabled, later camera rows are not
  // looked at. Rows the provider fails to deliver are passed over.
  for (int i = 0; i < count; ++i) {
    VelderLauncherCModFeature row{};
    if (provider->feature_get(provider->user, i, &row) && feature_adds_camera(row)) return row.enabled != 0;
  }
  return false;
}

void camera_section(LauncherModel *m, const LauncherTheme *t) {
  // Comes before the table, which reads the camera_label texts.
  launcher_binds_refresh_camera(m);
  heading("3D CAMERA");
  shell_text(shell_color(t->text_muted),
             "Active while the enabled Voxel mod is running. Right-stick look is the gamepad default; keyboard actions "
             "use the numpad.",
             true);
  if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
    ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableSetupColumn("Gamepad default", ImGuiTableColumnFlags_WidthStretch, 1.0f);
    ImGui::TableHeadersRow();
    for (int a = 0; a < kLauncherCameraActions; ++a) {
      ImGui::PushID(a);
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted(kActionLabels[a]);
      ImGui::TableNextColumn();
      // Held in a local because the button below can start a capture in the middle of the row;
      // testing the model again for the pop could then unbalance the style stack.
      const bool capturing = m->capture_active && m->camera_capture && m->camera_action == a;
      if (capturing) ImGui::PushStyleColor(ImGuiCol_Button, shell_color(t->accent));
      char label[64];
      // ImGui takes the id from the part after ###, so the button keeps its identity when its text
      // changes to the prompt. PushID(a) tells the rows apart.
      std::snprintf(label, sizeof label, "%s###cam", capturing ? "[ press a key... ]" : m->camera_label[a]);
      if (shell_button(label, ImVec2(-1, 0))) launcher_model_begin_camera_capture(m, a);
      if (capturing) ImGui::PopStyleColor();
      ImGui::TableNextColumn();
      shell_text(shell_color(t->text_muted), kPadDefaults[a]);
      ImGui::PopID();
    }
    ImGui::EndTable();
  }
  if (shell_button("Reset Camera Bindings")) launcher_binds_reset_camera(m);
  if (m->capture_active && m->camera_capture)
    shell_text(shell_color(t->warn), "Listening... (Esc cancels, Backspace unbinds)");
}

}  // namespace

void other_sections_before_binds(LauncherModel *m, const LauncherTheme *t, int p) {
  // The transfer-pak capability and the number of pak ports both have to allow the section; p
  // counts from 0, so with 2 ports it shows for players 0 and 1.
  if (m->profile && m->profile->caps[kLauncherCapTransferPak] && p < launcher_model_pak_ports(m))
    section("cfg_pak", [&] { pak_section(m, t, p); });
  if (m->host.mouse_offered && m->settings.player_source[p] == kLauncherSourceKeyboard)
    section("cfg_mouse", [&] { mouse_section(m, t); });
  // Motion and camera are drawn for the first player only; motion_section reads the gamepad of
  // player 0 whatever view calls it.
  if (m->host.gyro_offered && p == 0) section("cfg_motion", [&] { motion_section(m, t); });
  if (p == 0 && camera_feature_enabled(m)) section("cfg_camera", [&] { camera_section(m, t); });
}

float gyro_output(float rate, float sensitivity) {
  // A rate of 2 rad/s at sensitivity 1.5 gives -384. At sensitivity 1 the limit is reached at 12
  // rad/s, and faster turns give the same output.
  return std::clamp(-128.0f * rate * sensitivity, -kGyroLimit, kGyroLimit);
}

// ---- Generic grid -------------------------------------------------------------------------------

namespace {

constexpr float kOneSlotW = 160, kSlotW = 118, kSlotGap = 6, kColumnPad = 16;

bool single_mode(const LauncherModel *m) { return m->host.host_bindings != 0; }
bool binds_gamepad(const LauncherModel *m) { return m->profile && m->profile->caps[1] != 0; }

// The model keeps two key slots per input (key_label, key_label_alt).
constexpr int kModelKeySlots = 2;

// Buttons per input in the grid. Host bindings force 1; otherwise the profile's value is held
// within 1 and 2, so 0 becomes 1 and 5 becomes 2, which keeps grid_cell to the two label arrays
// the model has.
int slot_count(const LauncherModel *m) {
  if (single_mode(m)) return 1;
  return std::clamp(m->profile ? m->profile->caps[kLauncherCapBindSlots] : 1, 1, kModelKeySlots);
}

// The layout grid's columns, or 0 when the profile gives none: its order
// table read row by row, with the column count in the flags' low byte.
int layout_grid_columns(const LauncherModel *m) {
  const LauncherSystemProfile *pr = m->profile;
  if (!pr || !pr->gamepad_bind_order || pr->gamepad_bind_order_count <= 0) return 0;
  // A low byte of 0 also means no layout, since generic_grid_columns uses the value only when it
  // is above 0.
  return pr->gamepad_bind_order_flags & 0xFF;
}

// Maps a position in the grid to an input index. The profile's order applies only when its columns
// and its count both fit what is drawn; then an order of 2, 0, 3, 1 puts input 2 in cell 0.
// Otherwise cell and input are the same. The auto-map uses it too, so its steps follow the cells
// on screen.
int grid_input(const LauncherModel *m, int cell, int columns, int count) {
  return layout_grid_columns(m) == columns && m->profile->gamepad_bind_order_count == count
             ? m->profile->gamepad_bind_order[cell]
             : cell;
}

// This and the next function have the signature auto_map_frame expects of its capture callback.
int begin_pad_capture(LauncherModel *m, int input) { return launcher_model_begin_pad_capture(m, input); }
int begin_key_capture(LauncherModel *m, int input) { return launcher_model_begin_capture(m, input); }

// One input's name and its buttons. A click only starts a capture; the prompt then shows through
// capture_index, so a capture begun by the auto-map marks its cell in the same way.
void grid_cell(LauncherModel *m, int p, int input, int slots, bool pad_mode, float label_w) {
  ImGui::PushID(input);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(profile_input_name(m, input));
  ImGui::SameLine(label_w);
  const bool capturing = m->capture_active && m->capture_index == input && !m->assist_capture;
  char label[128];
  if (slots == 1 && pad_mode) {
    char pad[96];
    settings_pad_label(m->settings.pad_binds[p][input], pad, sizeof pad);
    std::snprintf(label, sizeof label, "%s###b", capturing ? "[ press a button... ]" : pad);
    if (shell_button(label, ImVec2(kOneSlotW, 0))) launcher_model_begin_pad_capture(m, input);
  } else if (slots == 1) {
    const int code = m->settings.key_binds[p][input];
    // Codes outside SDL's scancode range are not passed to SDL. The text falls back in steps:
    // SDL's name, then the model's label, then "(unbound)".
    const char *name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
    const char *text = name && name[0] ? name : m->key_label[p][input][0] ? m->key_label[p][input] : "(unbound)";
    std::snprintf(label, sizeof label, "%s###b", capturing ? "[ press a key... ]" : text);
    if (shell_button(label, ImVec2(kOneSlotW, 0))) launcher_model_begin_capture(m, input);
  } else {
    for (int s = 0; s < slots; ++s) {
      if (s) ImGui::SameLine(0, kSlotGap);
      const char *text = s == 0 ? m->key_label[p][input] : m->key_label_alt[p][input];
      // capture_index is the same for both slots of an input, so capture_alt_slot picks the one
      // that shows the prompt.
      std::snprintf(label, sizeof label, "%s###s%d", capturing && m->capture_alt_slot == s ? "[ press a key... ]" : text, s);
      if (shell_button(label, ImVec2(kSlotW, 0))) launcher_model_begin_capture_slot(m, input, s);
    }
  }
  ImGui::PopID();
}

// Advances the sequence first, then draws its controls from the resulting state. A click on "Auto
// Map All" sets step 0 after that, so the first capture starts in the next frame.
void auto_map_controls(LauncherModel *m, const LauncherTheme *t, int p, int count, bool pad_mode) {
  AutoMapState &a = s_other.automap;
  const bool running = a.player == p && a.i >= 0;
  // Keyboard mode counts as at rest. In gamepad mode a button still held from the last step would
  // otherwise be taken at once for the next input.
  const bool rest = !pad_mode || launcher_input_gamepad_at_rest(m->gamepad_device[p]);
  // This Dear ImGui reads a key by the backend's index (the SDL scan code),
  // which GetKeyIndex gives for a named key.
  if (running)
    auto_map_frame(m, p, count, ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)), rest, pad_mode,
                   pad_mode ? begin_pad_capture : begin_key_capture);
  // Read again because auto_map_frame may just have ended the sequence; the button's text and the
  // status line must follow the new state.
  const bool still = a.player == p && a.i >= 0;
  if (shell_button(still ? "Cancel Auto Map" : "Auto Map All")) a = still ? AutoMapState{-1, -1} : AutoMapState{p, 0};
  ImGui::SameLine();
  if (shell_button("Reset to Defaults")) {
    if (single_mode(m))
      launcher_model_reset_player_bindings(m, p);
    else
      launcher_binds_reset_player(m, p + 1);
  }
  char line[160];
  if (still && !rest) {
    shell_text(shell_color(t->warn), "Auto Map - release the controller to continue");
  } else if (still && m->capture_active) {
    // The step was advanced when its capture began, so a.i already counts from 1 here: the first
    // of 12 inputs reads 1/12. The name comes from capture_index, as a.i points to the next cell.
    std::snprintf(line, sizeof line, "Auto Map %d/%d - press %s%s", a.i, count, profile_input_name(m, m->capture_index),
                  pad_mode ? " on the controller" : "");
    shell_text(shell_color(t->accent), line);
  } else if (!still && m->capture_active) {
    shell_text(shell_color(t->warn), "Listening... (Esc cancels, Backspace unbinds)");
  }
}

}  // namespace

const char *profile_input_name(const LauncherModel *m, int index) {
  // The same cap as in the bindings grid applies, so names and binding arrays are indexed over one
  // range. A null entry in the table also gives "?".
  const LauncherSystemProfile *p = m ? m->profile : nullptr;
  if (!p || !p->pad_buttons || index < 0 || index >= std::min(p->pad_button_count, kLauncherPadButtons)) return "?";
  return p->pad_buttons[index] ? p->pad_buttons[index] : "?";
}

bool profile_has_bindings(const LauncherModel *m) { return m && m->profile && m->profile->binds_id; }

bool host_offers_bindings(const LauncherModel *m) { return m && !m->host.bind_table_hidden; }

int generic_grid_columns(const LauncherModel *m, int count, float available, float column_width) {
  const int grid = m ? layout_grid_columns(m) : 0;
  // With no model, grid is 0 and the profile is not touched. For the fallback, 600 available at a
  // column width of 246 gives 2 columns, and a width of 0 gives 1.
  if (grid > 0 && m->profile->gamepad_bind_order_count == count) return grid;
  return std::clamp(column_width > 0 ? static_cast<int>(available / column_width) : 1, 1, kMaxGridColumns);
}

AutoMapState &auto_map_state() { return s_other.automap; }

void auto_map_frame(LauncherModel *m, int p, int count, bool escape, bool pad_at_rest, bool gamepad_mode,
                    int (*capture)(LauncherModel *, int)) {
  AutoMapState &a = s_other.automap;
  if (a.player != p || a.i < 0) return;
  // Tested before the running capture, so Escape ends the sequence even while a capture is waiting
  // for its input.
  if (escape) {
    a = {-1, -1};
    return;
  }
  if (m->capture_active || (gamepad_mode && !pad_at_rest)) return;
  // Reached only once no capture is running, so the sequence counts as running until the last
  // input is done. With 3 inputs, the third capture sets i to 3 and the first idle frame after it
  // ends here.
  if (a.i >= count) {
    a = {-1, -1};
    return;
  }
  // Passing no width is enough: a matching layout still returns its own columns, and otherwise
  // grid_input returns the cell itself whatever number of columns is on screen.
  const int columns = generic_grid_columns(m, count, 0, 0);
  capture(m, grid_input(m, a.i, columns, count));
  // Advances whatever capture returned, so an input whose capture does not start is passed over
  // instead of being tried again in each frame.
  ++a.i;
}

bool other_profile_bindings(LauncherModel *m, const LauncherTheme *t, int p) {
  if (!profile_has_bindings(m)) return false;
  // Placed before the grid so that the labels read below come after the refresh.
  launcher_binds_refresh(m);
  const int slots = slot_count(m);
  const bool pad_mode = binds_gamepad(m) && m->settings.player_source[p] == kLauncherSourceGamepad;
  // Capped because the result indexes the binding and label arrays. With 0 inputs the table still
  // gets at least one column, and the section still shows its title and controls.
  const int count = std::min(launcher_model_active_button_count(m, p), kLauncherPadButtons);
  section("cfg_binds", [&] {
    char title[64];
    std::snprintf(title, sizeof title,
                  binds_gamepad(m) || single_mode(m) ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                  p + 1);
    shell_text(shell_color(t->heading), title);
    float widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(profile_input_name(m, i)).x);
    // The widest name plus 20 pixels, but at least 70, so the buttons line up in one column per
    // table column.
    const float label_w = std::max(70.0f, widest + 20);
    // With label_w at 70, one slot needs 70 + 160 + 16 = 246 and two slots need 70 + 236 + 6 + 16
    // = 328; 1000 pixels then hold 4 or 3 columns.
    const float column_w = slots == 1 ? label_w + kOneSlotW + kColumnPad : label_w + 2 * kSlotW + kSlotGap + kColumnPad;
    const int columns = generic_grid_columns(m, count, ImGui::GetContentRegionAvail().x, column_w);
    if (ImGui::BeginTable("generic_binds", columns, ImGuiTableFlags_SizingFixedFit)) {
      for (int cell = 0; cell < count; ++cell) {
        ImGui::TableNextColumn();
        grid_cell(m, p, grid_input(m, cell, columns, count), slots, pad_mode, label_w);
      }
      ImGui::EndTable();
    }
    auto_map_controls(m, t, p, count, pad_mode);
  });
  return true;
}

// ---- Light gun ---------------------------------------------------------------------------------

void other_light_gun_section(LauncherModel *m, const LauncherTheme *t) {
  // The section takes no player: its two switches belong to the model as a whole.
  if (!m->host.zapper_offered) return;
  section("cfg_zapper", [&] {
    shell_text(shell_color(t->accent), "ZAPPER (LIGHT GUN)");
    ImGui::Spacing();
    shell_text(shell_color(t->text_muted), "The mouse is the Zapper: move to aim, left-click to fire.");
    ImGui::Dummy(ImVec2(0, 4));
    if (row_checkbox("Mouse acts as the Zapper", m->zapper_mouse_on != 0)) launcher_model_toggle_zapper_mouse(m);
    if (row_checkbox("Show crosshair (hides the OS cursor)", m->zapper_crosshair_on != 0))
      launcher_model_toggle_zapper_crosshair(m);
  });
}

}  // namespace qv::launcher::screens
