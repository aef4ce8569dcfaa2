// launcher/screens/source_selectables.cpp — the items of a seat's input
// source combo: nothing, the keyboard (with or without the mouse for the
// first seat) or one gamepad. The gamepad list merges the gamepads the
// binding store remembers, the one the seat already uses and the ones
// connected now, so a seat keeps showing its gamepad while it is unplugged
// and no gamepad can be taken by two seats. Rebuilt every frame.
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/kit/page_state.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/screens/screens.h"
#include "launcher/window/launcher_input.h"

namespace {

void copy(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

// "Gamepad" counts as no name, just like an empty one, so callers can put something more useful in
// its place.
bool named(const char *name) { return name && name[0] && std::strcmp(name, "Gamepad") != 0; }

// The result points into g_pads, so use it within the frame and don't store it. An empty GUID
// matches nothing, which keeps gamepads without one from being mistaken for each other.
const LauncherGamepadInfo *connected_with_guid(const char *guid) {
  if (!guid || !guid[0]) return nullptr;
  for (int i = 0; i < g_pad_count; ++i)
    if (std::strcmp(g_pads[i].guid, guid) == 0) return &g_pads[i];
  return nullptr;
}

// Fills an array the caller owns. Once max rows are in, add drops further ones silently; it
// doesn't look for duplicates either, so callers ask has first.
struct EntryList {
  SourceEntry *rows;
  int count, max;
  bool has(const char *guid) const {
    for (int i = 0; i < count; ++i)
      if (std::strcmp(rows[i].guid, guid) == 0) return true;
    return false;
  }
  void add(const char *guid, const char *label, int instance_id, bool connected) {
    if (count >= max) return;
    SourceEntry &e = rows[count++];
    copy(e.guid, sizeof e.guid, guid);
    copy(e.label, sizeof e.label, label);
    e.instance_id = instance_id;
    e.connected = connected;
  }
};

// Whether another shown seat has this gamepad.
bool taken_by_other_seat(const LauncherModel *m, int player, const char *guid) {
  // Only shown seats count: a gamepad still stored for a seat beyond the visible count stays free
  // to choose.
  for (int p = 0; p < launcher_model_visible_player_count(m) && p < kLauncherPlayers; ++p)
    if (p != player && m->settings.player_source[p] == kLauncherSourceGamepad &&
        std::strcmp(m->settings.gamepad_guid[p], guid) == 0)
      return true;
  return false;
}

void choose_plain(LauncherModel *m, int player, int kind, bool psx) {
  // Neither choice involves a device, so instance, name and GUID are passed empty.
  launcher_model_set_source(m, player, kind, 0, nullptr, nullptr);
  if (psx) launcher_binds_refresh(m);
}

// The "nes" profile lists only the connected gamepads, by their polled names.
void nes_gamepads(LauncherModel *m, int player) {
  if (g_pad_count == 0) {
    ImGui::BeginDisabled();
    ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false);
    ImGui::EndDisabled();
    return;
  }
  // Holds the instance ID plus one, so that 0 can mean none: a stored 3 matches the gamepad with
  // instance ID 2. With 0 the GUIDs decide, and both must be non-empty.
  const int remembered = m->settings.gamepad_index[player];
  for (int i = 0; i < g_pad_count; ++i) {
    // Two gamepads of the same model share a name; the index keeps their items apart.
    ImGui::PushID(i);
    const LauncherGamepadInfo &pad = g_pads[i];
    bool selected = m->settings.player_source[player] == kLauncherSourceGamepad;
    if (selected)
      selected = remembered ? remembered - 1 == pad.instance_id
                            : m->settings.gamepad_guid[player][0] && pad.guid[0] &&
                                  std::strcmp(m->settings.gamepad_guid[player], pad.guid) == 0;
    if (ImGui::Selectable(pad.name, selected))
      launcher_model_set_source(m, player, kLauncherSourceGamepad, pad.instance_id, pad.name, pad.guid);
    ImGui::PopID();
  }
}

}  // namespace

// Collects the rows in order of precedence: for "psx" the remembered gamepads, then the seat's
// own, and for every profile the connected ones last. The first row with a GUID wins, so a
// remembered label isn't replaced by the later pass. Returns the number of rows written to out, at
// most the smaller of max and kSourceListMax.
int source_entries(const LauncherModel *m, int player, SourceEntry *out, int max) {
  EntryList list{out, 0, max < kSourceListMax ? max : kSourceListMax};
  const bool psx = launcher_model_profile_is(m, "psx") != 0;
  if (psx) {
    const int known = launcher_binds_psx_known_count();
    for (int i = 0; i < known && list.count < list.max; ++i) {
      char guid[40] = "", label[64] = "";
      if (!launcher_binds_psx_known_at(i, guid, sizeof guid, label, sizeof label) || !guid[0] || list.has(guid))
        continue;
      if (const LauncherGamepadInfo *pad = connected_with_guid(guid)) {
        // A connected gamepad's own name replaces the remembered label, unless the user chose that
        // label or the polled name is blank or just "Gamepad".
        const bool rename = !launcher_binds_psx_name_is_custom(guid) && named(pad->name);
        list.add(guid, rename ? pad->name : label, pad->instance_id, true);
      } else {
        list.add(guid, label, 0, false);
      }
    }
    const char *own = m->settings.gamepad_guid[player];
    // Keeps the seat's gamepad in the list when the store doesn't know it. Unplugged, it keeps the
    // label and device number held in the model.
    if (m->settings.player_source[player] == kLauncherSourceGamepad && own[0] && !list.has(own)) {
      const LauncherGamepadInfo *pad = connected_with_guid(own);
      list.add(own, m->gamepad_name[player], pad ? pad->instance_id : m->gamepad_device[player], pad != nullptr);
    }
  }
  for (int i = 0; i < g_pad_count; ++i)
    if (!list.has(g_pads[i].guid)) list.add(g_pads[i].guid, g_pads[i].name, g_pads[i].instance_id, true);
  for (int i = 0; i < list.count; ++i)
    if (!named(out[i].label)) copy(out[i].label, sizeof out[i].label, "Controller");
  return list.count;
}

// Choosing an entry writes to the model at once. An out-of-range seat is clamped to the first or
// last one, so the array reads below stay in bounds.
void draw_source_selectables(LauncherModel *m, int player) {
  if (!m) return;
  if (player < 0) player = 0;
  if (player >= kLauncherPlayers) player = kLauncherPlayers - 1;
  const char *profile = launcher_model_profile_id(m);
  const auto is = [&](const char *id) { return profile && std::strcmp(profile, id) == 0; };
  const bool psx = is("psx");
  const int kind = m->settings.player_source[player];
  if (ImGui::Selectable(launcher_i18n_text("None"), kind == kLauncherSourceNone))
    choose_plain(m, player, kLauncherSourceNone, psx);
  // Only the first seat can have the mouse, so its keyboard choice splits in two; other seats, or
  // a host that offers no mouse, get the single entry.
  if (player == 0 && m->host.mouse_offered) {
    const bool mouse = m->settings.mouse_with_keyboard != 0;
    if (ImGui::Selectable(launcher_i18n_text("Keyboard + Mouse"), kind == kLauncherSourceKeyboard && mouse))
      launcher_model_set_mouse_source(m, 1);
    if (ImGui::Selectable(launcher_i18n_text("Keyboard"), kind == kLauncherSourceKeyboard && !mouse))
      launcher_model_set_mouse_source(m, 0);
  } else if (ImGui::Selectable(launcher_i18n_text("Keyboard"), kind == kLauncherSourceKeyboard)) {
    choose_plain(m, player, kLauncherSourceKeyboard, psx);
  }
  if (is("nes")) return nes_gamepads(m, player);
  SourceEntry entries[kSourceListMax];
  const int count = source_entries(m, player, entries, kSourceListMax);
  if (count == 0) {
    ImGui::BeginDisabled();
    ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false);
    ImGui::EndDisabled();
    return;
  }
  const char *own = m->settings.gamepad_guid[player];
  for (int i = 0; i < count; ++i) {
    const SourceEntry &e = entries[i];
    char text[160];
    // The row index after "##" gives each item its own ID, so two gamepads with equal labels can
    // both be clicked.
    if (e.connected)
      std::snprintf(text, sizeof text, "%s##pad%d", e.label, i);
    else
      std::snprintf(text, sizeof text, "%s %s##pad%d", e.label, launcher_i18n_text("(disconnected)"), i);
    const bool selected = kind == kLauncherSourceGamepad && own[0] && std::strcmp(own, e.guid) == 0;
    // A gamepad in use elsewhere stays visible but greyed out, so the user can see why it can't be
    // chosen.
    const bool taken = taken_by_other_seat(m, player, e.guid);
    if (taken) ImGui::BeginDisabled();
    const bool chosen = ImGui::Selectable(text, selected);
    if (taken) ImGui::EndDisabled();
    if (!chosen || taken) continue;
    // The source is stored first, because the calls below get only the model and the seat and so
    // must find the new gamepad there. The refresh comes after the profile is applied.
    launcher_model_set_source(m, player, kLauncherSourceGamepad, e.instance_id, e.label, e.guid);
    if (psx) {
      launcher_binds_apply_psx_pad_profile(m, player);
      launcher_binds_refresh(m);
    } else if (is("n64")) {
      launcher_binds_refresh(m);
    } else if (is("snes")) {
      // This call is given the seat counted from 1, unlike the "psx" one: seat 0 is passed as 1.
      launcher_binds_apply_snes_pad_profile(m, player + 1);
      launcher_binds_refresh(m);
    }
  }
}
