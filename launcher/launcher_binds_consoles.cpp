// launcher/launcher_binds_consoles.cpp — the binding service's branches for
// the console profiles this product never activates: "snes" (generic keys,
// gamepad order and profiles in config.ini), "n64", "nes", "genesis", "gb"
// and "gbc", "gba" and the generic profile.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "input/binds/binds_file.h"
#include "input/binds/console_binds.h"
#include "input/binds/controller_keybinds.h"
#include "input/binds/host_keymap.h"
#include "input/binds/key_names.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_binds_internal.h"
#include "launcher/model/model_capture.h"
#include "launcher/model/model_media.h"
#include "launcher/window/launcher_input.h"

namespace qv::launcher::binds {
namespace {

constexpr int kN64Fields = 18, kNesKeys = 8, kGenesisButtons = 12, kGbActions = 8, kSnesButtons = 12;
constexpr int kGbaButtons = 10;
constexpr int kPathBuffer = 1024;
constexpr size_t kTokenMax = 47;
// Lengths in bytes without a terminator; callers that pass a buffer size to snes_profile_get use
// kOrderMax + 1.
constexpr size_t kOrderMax = 767;
constexpr size_t kSectionMax = 95;
// Used when a gamepad's profile section has no deadzone value.
constexpr int kSnesDefaultDeadzone = 10;

// Launcher button to the generic keybinds file's button.
constexpr int kKbIndexSnes[kSnesButtons] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// Leaves out the file's buttons 2 and 3, x and y in the table above. From the seventh entry on the
// tables therefore differ: launcher button 6 is the file's button 4 here but 2 for "snes".
constexpr int kGbaKbIndex[kGbaButtons] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// Listed by place in the gamepad order, not by launcher button. Launcher button 4 (a) has place 6
// and so defaults to "B", button 5 (b) has place 7 and defaults to "A".
constexpr const char *kSnesGamepadDefaultControls[kSnesButtons] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};
// Launcher button (up, down, left, right, a, b, x, y, l, r, start, select)
// to its place in the gamepad order.
constexpr int kSnesUiToGamepadConfig[kSnesButtons] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
// Indexed by the captured button code, 0 to 14, in the order of SDL_GameControllerButton.
// Reordering the entries would write the wrong token for a press.
constexpr const char *kSnesButtonToken[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                              "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

using Order = std::vector<std::string>;

// Both bounds are included, so callers with a count pass count - 1.
bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// These path functions differ only in the default name. Once a keybinds path is configured, each
// profile's store opens that path instead.
std::string n64_path() { return store_path("input.cfg"); }
std::string n64_pad_path() {
  char buf[kPathBuffer];
  // The gamepad store's path is derived from the runner's file, so the two move together.
  vui_n64_pad_binds_path(n64_path().c_str(), buf, sizeof buf);
  return buf;
}
std::string nes_path() { return store_path("keybinds.ini"); }
std::string genesis_path() { return store_path("settings.ini"); }
std::string gb_path() { return store_path("runtime_prefs.ini"); }

void set_name(LauncherModel *model, int p, std::string_view name) {
  qv::input::binds::copy_text(model->gamepad_name[p], kLauncherNameSize, name);
}

// ---- Generic keybinds ----------------------------------------------------------------------

const int *generic_table(Profile profile, int *count) {
  *count = profile == Profile::kGba ? kGbaButtons : kSnesButtons;
  // Table and count must be used together: the GBA table has ten entries, the other twelve. The
  // generic profile uses the SNES table.
  return profile == Profile::kGba ? kGbaKbIndex : kKbIndexSnes;
}

// ---- SNES gamepad order in config.ini -------------------------------------------------------

std::string snes_token_label(const std::string &token) {
  struct Word {
    const char *token, *label;
  };
  static constexpr Word kWords[] = {{"L1", "L1"},         {"Lb", "L1"},         {"R1", "R1"},
                                    {"Rb", "R1"},         {"L2", "L2"},         {"R2", "R2"},
                                    {"L3", "L3"},         {"R3", "R3"},         {"Back", "Back"},
                                    {"Guide", "Guide"},   {"Start", "Start"},   {"DpadUp", "D-Pad Up"},
                                    {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"}};
  // An empty token is a cleared place in the order, not a missing one.
  if (token.empty()) return "(unbound)";
  for (const Word &w : kWords)
    if (qv::input::binds::same_text_nocase(token, w.token)) return w.label;
  // Tokens outside the table, "A" or "X" for instance, are shown as written, and so is text typed
  // into the file by hand.
  return token;
}

// Non-comment lines of config.ini, trimmed as the readers of this file want.
std::vector<std::string> config_lines() {
  std::string text;
  std::vector<std::string> out;
  // An unreadable file gives no lines, and the order reader then returns the defaults.
  if (qv::input::binds::read_whole(config_path(), text) != qv::input::binds::ReadResult::kRead) return out;
  for (const std::string &raw : qv::input::binds::split_lines(text)) {
    std::string line = qv::input::binds::trim(raw, " \t");
    // This pass adds the carriage return to the trimmed characters, for files with Windows line
    // endings.
    line = qv::input::binds::trim(line, "\t\r ");
    // Drops empty lines, so callers can read line[0] without a test.
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

// The line must start with '['. Without a closing bracket the rest of the line is the name, so
// "[GamepadMap" and "[GamepadMap]" both give "GamepadMap".
std::string header_name(const std::string &line) {
  const size_t close = line.find(']');
  return line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
}

// Starts from the defaults and overwrites the places the file lists, so the result has twelve
// entries however short the line is. "Controls = Start, A" sets places 0 and 1 and leaves the
// other ten at their defaults. player counts from 0 here.
Order snes_gamepad_read_config_order(int player) {
  Order order(std::begin(kSnesGamepadDefaultControls), std::end(kSnesGamepadDefaultControls));
  bool inside = false;
  const char *key = player == 0 ? "Controls" : "ControlsP2";
  for (const std::string &line : config_lines()) {
    if (line[0] == '[') {
      // Decided again at each header, so a second [GamepadMap] section further down is searched
      // too if the first lacks the key.
      inside = qv::input::binds::same_text_nocase(header_name(line), "GamepadMap");
      continue;
    }
    const size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    const std::string k = qv::input::binds::trim(line.substr(0, eq), " \t");
    if (k.empty() || !qv::input::binds::same_text_nocase(k, key)) continue;
    std::string value = line.substr(eq + 1);
    // A '#' ends the value. Without one, find gives npos and substr keeps the whole text.
    value = value.substr(0, value.find('#'));
    size_t start = 0;
    // The <= lets a trailing comma count: "A," sets place 0 to "A", and the empty piece after the
    // comma clears place 1.
    for (int i = 0; i < kSnesButtons && start <= value.size(); ++i) {
      const size_t comma = value.find(',', start);
      std::string piece = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // For a piece of blanks only, find_first_not_of gives npos, on which substr would throw; min
      // turns that into the piece's length and the result is empty.
      piece = qv::input::binds::trim(piece.substr(std::min(piece.find_first_not_of(" \t"), piece.size())), "\t\r ");
      if (piece.size() > kTokenMax) piece.resize(kTokenMax);
      order[i] = piece;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // The first matching line wins; later duplicates of the key are not read.
    break;
  }
  return order;
}

// Empty entries keep their comma, so the tokens after them stay in place: "A", "", "B" becomes "A,
// , B" and reads back as the same three.
std::string join(const Order &order) {
  std::string out;
  for (size_t i = 0; i < order.size(); ++i) out += (i ? ", " : "") + order[i];
  if (out.size() > kOrderMax) out.resize(kOrderMax);
  return out;
}

// Writes all the places on one line, so changing one button also writes out the defaults of places
// the file did not list.
void snes_gamepad_write_config_order(int player, const Order &order) {
  launcher_ini_kv_write(config_path().c_str(), "GamepadMap", player == 0 ? "Controls" : "ControlsP2",
                        join(order).c_str());
}

// Writes the defaults out instead of removing the key.
void snes_gamepad_reset_player(int player) {
  snes_gamepad_write_config_order(player, Order(std::begin(kSnesGamepadDefaultControls),
                                                std::end(kSnesGamepadDefaultControls)));
}

// The token written for a captured gamepad input, empty when it has none.
std::string snes_token(int kind, int code, int direction) {
  if (kind == 1 && in_range(code, 0, 14)) return kSnesButtonToken[code];
  // Of the axes only 4 and 5, SDL's two triggers, have a token, and only when not pushed in the
  // negative direction. Button code 9 gives "Lb", axis 4 with direction 1 gives "L2", a stick
  // movement on axis 0 gives nothing.
  if (kind == 2 && direction >= 0) {
    if (code == 4) return "L2";
    if (code == 5) return "R2";
  }
  return {};
}

// A read, change and write of the whole order in config.ini; p counts from 0.
void snes_gamepad_set_button(LauncherModel *model, int p, int button, int kind, int code, int direction) {
  if (!in_range(button, 0, kSnesButtons - 1)) return;
  Order order = snes_gamepad_read_config_order(p);
  // The launcher's row and the place in the file differ: row 10 (start) is place 5, row 11
  // (select) is place 4. The label further down still uses the row.
  const int at = kSnesUiToGamepadConfig[button];
  if (kind == 0) {
    // Written too: the order lives only in the file, so a clear that is not
    // written would come back at the next read.
    order[at].clear();
    snes_gamepad_write_config_order(p, order);
    set_label(model->pad_label[p][button], "(unbound)");
    return;
  }
  if (kind != 1 && kind != 2) return;
  const std::string token = snes_token(kind, code, direction);
  // An input that has no token leaves both file and label as they were, so a stray stick movement
  // does not clear the binding.
  if (token.empty()) return;
  order[at] = token;
  snes_gamepad_write_config_order(p, order);
  set_label(model->pad_label[p][button], snes_token_label(token));
}

std::string snes_section(const char *guid) {
  std::string name = std::string("Controller.") + guid;
  // Reads and writes both build the name here, so a section name cut for length is still found
  // again.
  if (name.size() > kSectionMax) name.resize(kSectionMax);
  return name;
}

// One key of a gamepad's profile section; 1 when the value is not empty.
int snes_profile_get(const char *guid, const char *key, std::string &value, size_t size) {
  // Cleared first, so every return of 0 leaves value empty.
  value.clear();
  std::string text;
  if (qv::input::binds::read_whole(config_path(), text) != qv::input::binds::ReadResult::kRead) return 0;
  const std::string section = snes_section(guid);
  bool inside = false;
  for (const std::string &raw : qv::input::binds::split_lines(text)) {
    const std::string line = qv::input::binds::trim(raw, " \t\r");
    // Here ';' starts a comment too, unlike in config_lines.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      inside = qv::input::binds::same_text_nocase(header_name(line), section);
      continue;
    }
    const size_t eq = line.find('=');
    if (!inside || eq == std::string::npos) continue;
    // The key must match in case, while the section name above need not.
    if (qv::input::binds::trim(line.substr(0, eq), " \t") != key) continue;
    value = qv::input::binds::trim(line.substr(eq + 1), " \t");
    // size counts a terminator: 64 keeps at most 63 bytes. It must be at least 1.
    if (value.size() >= size) value.resize(size - 1);
    // The first matching key decides, and an empty value counts as absent.
    // launcher_binds_delete_snes_gamepad depends on this, because it blanks keys rather than
    // removing them.
    return value.empty() ? 0 : 1;
  }
  return 0;
}

void snes_profile_set(const char *guid, const char *key, const std::string &value) {
  launcher_ini_kv_write(config_path().c_str(), snes_section(guid).c_str(), key, value.c_str());
}

// Accepts players 1 and 2 with a GUID, without asking whether the gamepad is their current source.
// The profile functions below rely on it before they index with player - 1.
bool snes_player(const LauncherModel *model, int player) {
  return model && profile_of(model) == Profile::kSnes && in_range(player, 1, 2) && model->settings.gamepad_guid[player - 1][0];
}

// ---- Labels -------------------------------------------------------------------------------

std::string genesis_pad_label(int kind, int code, int value) {
  char text[kLauncherLabelSize];
  if (kind == 1) {
    const char *name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
    // SDL returns null for a code that is not one of its buttons; the label then reads as unbound.
    return name && name[0] ? name : "(unbound)";
  }
  if (kind == 2) {
    const char *name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
    // The sign tells the two halves of an axis apart: "leftx" with value -1 becomes "leftx-", with
    // 1 or 0 "leftx+".
    std::snprintf(text, sizeof text, "%s%c", name && name[0] ? name : "axis", value < 0 ? '-' : '+');
    return text;
  }
  return "(unbound)";
}

// For edits that reach beyond one player, such as the N64 keys, which all players share.
void refresh_players(LauncherModel *model, Profile profile) {
  for (int player = 1; player <= kLauncherPlayers; ++player) console_refresh_player(model, profile, player);
}

}  // namespace

void console_load(LauncherModel *model, Profile profile) {
  switch (profile) {
    case Profile::kN64:
      vui_n64_binds_init(n64_path().c_str());
      vui_n64_pad_binds_init(n64_pad_path().c_str());
      break;
    case Profile::kNes:
      // When the host owns the bindings, no store is opened here: the zapper flags come from the
      // settings, where a value of 0 or more means on.
      if (model->host.host_bindings) {
        model->zapper_mouse_on = model->settings.zapper_mouse >= 0 ? 1 : 0;
        model->zapper_crosshair_on = model->settings.zapper_crosshair >= 0 ? 1 : 0;
      } else {
        vui_nes_binds_init(nes_path().c_str());
        // Both start as on, which holds if the store leaves them untouched.
        int mouse = 1, crosshair = 1;
        vui_nes_zapper_get(nes_path().c_str(), &mouse, &crosshair);
        model->zapper_mouse_on = mouse ? 1 : 0;
        model->zapper_crosshair_on = crosshair ? 1 : 0;
      }
      break;
    case Profile::kGenesis:
      vui_genesis_binds_init(genesis_path().c_str());
      break;
    case Profile::kGb:
      vui_gb_binds_init(gb_path().c_str());
      break;
    // launcher_binds_load opens the PSX stores itself and does not come here for that profile.
    case Profile::kPsx:
      break;
    case Profile::kGeneric:
    case Profile::kSnes:
    case Profile::kGba:
      // These three profiles share the generic key store. The SNES gamepad order needs no opening,
      // since it is read from config.ini at each use.
      velderui_keybinds_init(nullptr);
      break;
  }
}

void console_refresh_player(LauncherModel *model, Profile profile, int player) {
  if (!valid_player(player)) return;
  const int p = player - 1;
  switch (profile) {
    case Profile::kN64: {
      const std::string cfg = n64_path(), pads = n64_pad_path();
      for (int f = 0; f < kN64Fields; ++f) {
        int kind = 0, code = -1;
        // Device 0 holds the keys and the call names no player, so each player shows the same key
        // labels. The gamepad label below does differ, by GUID.
        vui_n64_binds_get(cfg.c_str(), 0, f, 0, &kind, &code);
        vui_n64_binds_label(kind, code, model->key_label[p][f], kLauncherLabelSize);
        vui_n64_pad_binds_source(pads.c_str(), model->settings.gamepad_guid[p], f, model->pad_label[p][f], kLauncherLabelSize);
      }
      break;
    }
    case Profile::kNes:
      // Leaves the labels alone when the host owns the bindings; the store was not opened in that
      // case.
      if (model->host.host_bindings) break;
      for (int k = 0; k < kNesKeys; ++k)
        set_label(model->key_label[p][k], qv::input::binds::key_label(vui_nes_binds_get(nes_path().c_str(), p, k)));
      break;
    case Profile::kGenesis:
      for (int b = 0; b < kGenesisButtons; ++b) {
        set_label(model->key_label[p][b], qv::input::binds::key_label(vui_genesis_binds_get_key(genesis_path().c_str(), p, b)));
        int kind = 0, code = 0, sign = 0;
        vui_genesis_binds_get_pad(genesis_path().c_str(), p, b, &kind, &code, &sign);
        set_label(model->pad_label[p][b], genesis_pad_label(kind, code, sign));
      }
      break;
    case Profile::kGb:
      // This store has one player with two keys per action, so the other players' labels are not
      // written.
      if (player != 1) break;
      for (int a = 0; a < kGbActions; ++a) {
        set_label(model->key_label[0][a], qv::input::binds::key_label(vui_gb_binds_get_slot(gb_path().c_str(), a, 0)));
        set_label(model->key_label_alt[0][a], qv::input::binds::key_label(vui_gb_binds_get_slot(gb_path().c_str(), a, 1)));
      }
      break;
    case Profile::kPsx:
      break;
    case Profile::kGeneric:
    case Profile::kSnes:
    case Profile::kGba: {
      // The generic store serves players 1 and 2. Its functions take the player counted from 1,
      // where most of the other stores are given p, counted from 0.
      if (player > 2) break;
      int count = 0;
      const int *table = generic_table(profile, &count);
      for (int i = 0; i < count; ++i)
        set_label(model->key_label[p][i], qv::input::binds::key_label(velderui_keybinds_get_button(player, table[i])));
      if (profile == Profile::kSnes) {
        // Read once for the twelve labels, as each call goes through config.ini again.
        const Order order = snes_gamepad_read_config_order(p);
        for (int i = 0; i < kSnesButtons; ++i)
          set_label(model->pad_label[p][i], snes_token_label(order[kSnesUiToGamepadConfig[i]]));
      }
      break;
    }
  }
}

void console_set_button(LauncherModel *model, Profile profile, int player, int button, int code) {
  switch (profile) {
    case Profile::kN64:
      if (!valid_player(player) || !in_range(button, 0, kN64Fields - 1)) return;
      // The player is checked but not passed on: keys belong to device 0, shared by all players.
      // An edit made for player 2 changes player 1 too, hence the refresh of everyone.
      vui_n64_binds_set(n64_path().c_str(), 0, button, 0, 1, code);
      refresh_players(model, profile);
      return;
    case Profile::kNes:
      if (!valid_player(player) || !in_range(button, 0, kNesKeys - 1)) return;
      vui_nes_binds_set(nes_path().c_str(), player - 1, button, code);
      // Reads the key back, so the label shows what the store holds rather than what was asked
      // for.
      set_label(model->key_label[player - 1][button],
                qv::input::binds::key_label(vui_nes_binds_get(nes_path().c_str(), player - 1, button)));
      return;
    case Profile::kGenesis:
      if (!in_range(player, 1, 2) || !in_range(button, 0, kGenesisButtons - 1)) return;
      vui_genesis_binds_set_key(genesis_path().c_str(), player - 1, button, code);
      set_label(model->key_label[player - 1][button], qv::input::binds::key_label(code));
      return;
    case Profile::kGb:
      console_set_button_slot(model, profile, player, button, 0, code);
      return;
    case Profile::kPsx:
      return;
    case Profile::kGeneric:
    case Profile::kSnes:
    case Profile::kGba: {
      int count = 0;
      const int *table = generic_table(profile, &count);
      if (!in_range(player, 1, 2) || !in_range(button, 0, count - 1)) return;
      // The table turns the launcher's button into the file's: button 0 (up) is stored as button
      // 8.
      velderui_keybinds_set_button(player, table[button], code);
      // The setter is followed by an explicit save here, unlike the stores above, whose setters
      // are given the file's path.
      velderui_keybinds_save();
      set_label(model->key_label[player - 1][button], qv::input::binds::key_label(code));
      return;
    }
  }
}

// Of the profiles in this file only "gb" has a choice of slots; for the others the call does
// nothing.
void console_set_button_slot(LauncherModel *model, Profile profile, int player, int button, int slot, int code) {
  if (profile != Profile::kGb || player != 1 || !in_range(button, 0, kGbActions - 1)) return;
  vui_gb_binds_set_slot(gb_path().c_str(), button, slot, code);
  console_refresh_player(model, profile, 1);
}

void console_set_pad_button(LauncherModel *model, Profile profile, int player, int button, int kind, int code,
                            int direction) {
  switch (profile) {
    case Profile::kN64: {
      if (!valid_player(player) || !in_range(button, 0, kN64Fields - 1)) return;
      const int p = player - 1;
      if (!model->settings.gamepad_guid[p][0]) return;
      const std::string pads = n64_pad_path();
      vui_n64_pad_binds_set(pads.c_str(), model->settings.gamepad_guid[p], button, kind, code, direction);
      // Passes the gamepad's current name to the store along with its GUID, as the PSX branch
      // does.
      vui_n64_pad_binds_remember(pads.c_str(), model->settings.gamepad_guid[p], model->gamepad_name[p], -1);
      // The runner's own file follows on its gamepad device.
      int cfg_kind = 0, cfg_code = -1;
      // The runner's file numbers its kinds differently: a button is 2, an axis 3 when positive
      // and 4 when negative. Axis 1 with direction -1 is written as kind 4, code 1. Any other kind
      // keeps 0 and -1, the unbound pair.
      if (kind == 1) {
        cfg_kind = 2;
        cfg_code = code;
      } else if (kind == 2) {
        cfg_kind = direction >= 0 ? 3 : 4;
        cfg_code = code;
      }
      vui_n64_binds_set(n64_path().c_str(), 1, button, 0, cfg_kind, cfg_code);
      vui_n64_pad_binds_source(pads.c_str(), model->settings.gamepad_guid[p], button, model->pad_label[p][button], kLauncherLabelSize);
      return;
    }
    case Profile::kSnes:
      if (in_range(player, 1, 2)) snes_gamepad_set_button(model, player - 1, button, kind, code, direction);
      return;
    case Profile::kGenesis: {
      if (!in_range(player, 1, 2) || !in_range(button, 0, kGenesisButtons - 1)) return;
      vui_genesis_binds_set_pad(genesis_path().c_str(), player - 1, button, kind, code, direction);
      int k = 0, c = 0, sign = 0;
      // Reads the binding back, so the label describes what the store kept.
      vui_genesis_binds_get_pad(genesis_path().c_str(), player - 1, button, &k, &c, &sign);
      set_label(model->pad_label[player - 1][button], genesis_pad_label(k, c, sign));
      return;
    }
    default:
      return;
  }
}

// Branches that break reach the refresh of this one player at the end; N64 returns early because
// its reset changes what every player shows.
void console_reset_player(LauncherModel *model, Profile profile, int player) {
  switch (profile) {
    case Profile::kN64: {
      if (!valid_player(player)) return;
      const int p = player - 1;
      if (model->settings.player_source[p] == kLauncherSourceGamepad && model->settings.gamepad_guid[p][0]) {
        // A gamepad player's reset covers both places set_pad_button writes: the map kept per GUID
        // and device 1 of the runner's file. Resetting just one would leave them disagreeing.
        vui_n64_pad_binds_reset(n64_pad_path().c_str(), model->settings.gamepad_guid[p]);
        vui_n64_binds_reset_device(n64_path().c_str(), 1);
      } else {
        // Device 0 is shared, so resetting one keyboard player's keys resets them for all.
        vui_n64_binds_reset_device(n64_path().c_str(), 0);
      }
      refresh_players(model, profile);
      return;
    }
    case Profile::kNes:
      if (!valid_player(player)) return;
      vui_nes_binds_reset(nes_path().c_str(), player - 1);
      break;
    case Profile::kGenesis:
      if (!in_range(player, 1, 2)) return;
      vui_genesis_binds_reset(genesis_path().c_str(), player - 1);
      break;
    case Profile::kGb:
      if (player != 1) return;
      vui_gb_binds_reset(gb_path().c_str());
      break;
    case Profile::kPsx:
      return;
    case Profile::kGeneric:
    case Profile::kSnes:
    case Profile::kGba:
      if (!in_range(player, 1, 2)) return;
      velderui_keybinds_reset_player(player);
      velderui_keybinds_save();
      // The keys and the gamepad order live in different files, so "snes" needs this second reset.
      if (profile == Profile::kSnes) snes_gamepad_reset_player(player - 1);
      break;
  }
  console_refresh_player(model, profile, player);
}

}  // namespace qv::launcher::binds

using namespace qv::launcher::binds;

namespace {

// Checks for null before asking for the profile, so callers can pass the model straight through.
bool is(const LauncherModel *model, Profile profile) { return model && profile_of(model) == profile; }

// The N64 twins of the PSX profile operations, on the N64 pad-profile store.
bool n64_gamepad_player(const LauncherModel *model, int player) {
  return is(model, Profile::kN64) && valid_player(player) && model->settings.gamepad_guid[player - 1][0];
}


}  // namespace

extern "C" {

void launcher_binds_set_field(LauncherModel *model, int player, int field, int slot, int kind, int code) {
  if (!is(model, Profile::kN64) || !valid_player(player) || field < 0 || field >= kN64Fields) return;
  // Kind 1, a key, goes to device 0 even for a gamepad player. Other kinds go to device 1 if the
  // player uses a gamepad, else to device 0.
  const int device = kind == 1 ? 0 : model->settings.player_source[player - 1] == kLauncherSourceGamepad ? 1 : 0;
  vui_n64_binds_set(n64_path().c_str(), device, field, slot, kind, code);
  refresh_players(model, Profile::kN64);
}

void launcher_binds_save_n64_gamepad(LauncherModel *model, int player) {
  if (!n64_gamepad_player(model, player)) return;
  const int p = player - 1;
  // The test above asks only for a GUID; saving also requires that the gamepad is the player's
  // current source.
  if (model->settings.player_source[p] != kLauncherSourceGamepad) return;
  const std::string pads = n64_pad_path();
  const std::string name =
      no_name(model->gamepad_name[p]) ? default_gamepad_name(model->settings.gamepad_guid[p]) : std::string(model->gamepad_name[p]);
  vui_n64_pad_binds_save_profile(pads.c_str(), model->settings.gamepad_guid[p], name.c_str(),
                                 vui_n64_pad_binds_name_is_custom(pads.c_str(), model->settings.gamepad_guid[p]),
                                 std::clamp(model->settings.deadzone_pct[p], 0, 100));
  // Shows the saved name, which was built from the GUID if the model had none.
  set_name(model, p, name);
  refresh_players(model, Profile::kN64);
}

void launcher_binds_rename_n64_gamepad(LauncherModel *model, int player, const char *name) {
  if (!name || !name[0] || !n64_gamepad_player(model, player)) return;
  vui_n64_pad_binds_rename(n64_pad_path().c_str(), model->settings.gamepad_guid[player - 1], name);
  set_name(model, player - 1, name);
}

void launcher_binds_delete_n64_gamepad(LauncherModel *model, int player) {
  if (!n64_gamepad_player(model, player)) return;
  // Copied because the loop below changes players' sources, this one's included, while it still
  // compares GUIDs.
  const std::string guid = model->settings.gamepad_guid[player - 1];
  vui_n64_pad_binds_delete(n64_pad_path().c_str(), guid.c_str());
  for (int p = 0; p < kLauncherPlayers; ++p)
    if (model->settings.player_source[p] == kLauncherSourceGamepad && guid == model->settings.gamepad_guid[p])
      launcher_model_set_source(model, p, kLauncherSourceKeyboard, 0, nullptr, nullptr);
  refresh_players(model, Profile::kN64);
}

int launcher_binds_snes_profile_exists(LauncherModel *model, int player) {
  if (!snes_player(model, player)) return 0;
  std::string value;
  const char *guid = model->settings.gamepad_guid[player - 1];
  // Either an order or a name makes a profile; a deadzone alone does not. A deleted profile has
  // both blank and so counts as absent.
  return snes_profile_get(guid, "Controls", value, kOrderMax + 1) || snes_profile_get(guid, "Name", value, 64) ? 1 : 0;
}

void launcher_binds_save_snes_gamepad(LauncherModel *model, int player) {
  if (!snes_player(model, player)) return;
  const int p = player - 1;
  // Copies the player's active order from [GamepadMap] into the gamepad's own section, where
  // launcher_binds_apply_snes_pad_profile finds it later.
  snes_profile_set(model->settings.gamepad_guid[p], "Controls", join(snes_gamepad_read_config_order(p)));
  snes_profile_set(model->settings.gamepad_guid[p], "Deadzone", std::to_string(std::clamp(model->settings.deadzone_pct[p], 0, 100)));
  // An empty name is not written, so saving does not wipe a name already stored.
  if (model->gamepad_name[p][0]) snes_profile_set(model->settings.gamepad_guid[p], "Name", model->gamepad_name[p]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel *model, int player, const char *name) {
  if (!name || !name[0] || !snes_player(model, player)) return;
  snes_profile_set(model->settings.gamepad_guid[player - 1], "Name", name);
  // Marks the name as chosen by the user; deleting the profile sets the mark back to "0".
  snes_profile_set(model->settings.gamepad_guid[player - 1], "NameCustom", "1");
  set_name(model, player - 1, name);
}

// Blanks the values and keeps the section. The active order in [GamepadMap] and the player's
// source stay as they are, unlike the N64 delete, which moves players to the keyboard.
void launcher_binds_delete_snes_gamepad(LauncherModel *model, int player) {
  if (!snes_player(model, player)) return;
  const char *guid = model->settings.gamepad_guid[player - 1];
  snes_profile_set(guid, "Controls", "");
  snes_profile_set(guid, "Name", "");
  snes_profile_set(guid, "Deadzone", "");
  snes_profile_set(guid, "NameCustom", "0");
}

// The reverse of saving: the stored order replaces the player's active one. Without a stored order
// the active one stays. The write must come before the refresh at the end, which reads the labels
// from [GamepadMap].
void launcher_binds_apply_snes_pad_profile(LauncherModel *model, int player) {
  if (!snes_player(model, player)) return;
  const int p = player - 1;
  std::string value;
  if (snes_profile_get(model->settings.gamepad_guid[p], "Controls", value, kOrderMax + 1))
    launcher_ini_kv_write(config_path().c_str(), "GamepadMap", p == 0 ? "Controls" : "ControlsP2", value.c_str());
  // A stored "150" becomes 100 and a missing value becomes 10.
  model->settings.deadzone_pct[p] = snes_profile_get(model->settings.gamepad_guid[p], "Deadzone", value, 64)
                           ? static_cast<int32_t>(std::clamp(qv::input::binds::leading_decimal(value), 0L, 100L))
                           : kSnesDefaultDeadzone;
  if (snes_profile_get(model->settings.gamepad_guid[p], "Name", value, kLauncherNameSize)) set_name(model, p, value);
  console_refresh_player(model, Profile::kSnes, player);
}

void launcher_binds_hydrate_snes_pad_names(LauncherModel *model, const LauncherGamepadInfo *devices, int length) {
  if (!is(model, Profile::kSnes) || !devices || length < 1) return;
  // Stops at the field's size, since a device's text may fill the field without a terminator.
  auto text = [](const char *field, size_t size) { return std::string(field, strnlen(field, size)); };
  // Players 1 and 2 without a GUID take the first connected gamepad the other one has not.
  for (int p = 0; p < 2; ++p) {
    const int other = 1 - p;
    if (model->settings.player_source[p] != kLauncherSourceGamepad || model->settings.gamepad_guid[p][0]) continue;
    const bool other_pad = model->settings.player_source[other] == kLauncherSourceGamepad;
    for (int i = 0; i < length; ++i) {
      const std::string guid = text(devices[i].guid, sizeof devices[i].guid);
      // Two players never get the same gamepad here: with one connected and neither player holding
      // a GUID, player 1 takes it and player 2 stays without. A GUID left on a player who is not
      // using a gamepad does not block it.
      if (guid.empty() || (other_pad && guid == model->settings.gamepad_guid[other])) continue;
      launcher_model_set_source(model, p, kLauncherSourceGamepad, static_cast<int>(devices[i].instance_id),
                                text(devices[i].name, sizeof devices[i].name).c_str(), guid.c_str());
      // Brings in the stored order, deadzone and name as soon as the gamepad is assigned; the
      // function counts players from 1.
      launcher_binds_apply_snes_pad_profile(model, p + 1);
      break;
    }
  }
  for (int p = 0; p < 2; ++p) {
    if (model->settings.player_source[p] != kLauncherSourceGamepad || !model->settings.gamepad_guid[p][0]) continue;
    std::string name;
    // A stored name wins over the device's own, which is used when the profile has none.
    if (snes_profile_get(model->settings.gamepad_guid[p], "Name", name, kLauncherNameSize)) {
      set_name(model, p, name);
      continue;
    }
    for (int i = 0; i < length; ++i)
      if (text(devices[i].guid, sizeof devices[i].guid) == model->settings.gamepad_guid[p]) {
        set_name(model, p, text(devices[i].name, sizeof devices[i].name));
        model->gamepad_device[p] = static_cast<int32_t>(devices[i].instance_id);
        break;
      }
  }
}

// Writes to the store alone; the model's zapper flags are set in console_load.
void launcher_binds_set_zapper(int mouse, int crosshair) { vui_nes_zapper_set(nes_path().c_str(), mouse, crosshair); }

void launcher_binds_refresh_camera(LauncherModel *model) {
  // Does nothing for other profiles or when the host owns the bindings, so launcher_binds_load can
  // call it for any profile.
  if (!is(model, Profile::kNes) || model->host.host_bindings) return;
  for (int a = 0; a < kLauncherCameraActions; ++a)
    set_label(model->camera_label[a], qv::input::binds::key_label(vui_nes_camera_bind_get(nes_path().c_str(), a)));
}

void launcher_binds_set_camera(LauncherModel *model, int action, int keycode) {
  if (!is(model, Profile::kNes) || model->host.host_bindings || action < 0 || action >= kLauncherCameraActions)
    return;
  vui_nes_camera_bind_set(nes_path().c_str(), action, keycode);
  // Takes the label from the key code just passed, without reading the store again.
  set_label(model->camera_label[action], qv::input::binds::key_label(keycode));
}

void launcher_binds_reset_camera(LauncherModel *model) {
  if (!is(model, Profile::kNes) || model->host.host_bindings) return;
  vui_nes_camera_bind_reset(nes_path().c_str());
  // The defaults are known to the store, not to this code, so all labels are read again.
  launcher_binds_refresh_camera(model);
}

}  // extern "C"
