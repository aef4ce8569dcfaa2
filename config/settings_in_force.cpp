/*
 * Keeps the one record of settings the program runs on and fills it in layers. The constructor
 * writes the table's defaults; the settings_take functions then copy values from a game's options,
 * a preset or the player's settings over them, row by row. Each call overwrites what it takes, so
 * the order of calls decides which source wins. Readers see the record through the constant
 * g_settings, and changes go through the functions here.
 */
#include "config/settings_in_force.h"

#include "config/runtime_config.h"
#include "config/settings_table.h"
#include "config/user_settings.h"
#include "diag/switch_values.h"

namespace QuorvalenV4 {
namespace {

// Its constructor walks settings_rows() during static initialization, so the table must be usable
// by then.
SettingsInForce s_settings;

bool owned(const SettingRow &row) { return row.owner.value != nullptr; }

// An aspect ratio is also stored as text, so its type is tested before the plain text case. 4:3
// stands if the text does not parse, since the parser writes its outputs only on success.
void set_default(const SettingRow &row, SettingsInForce &s) {
  if (row.type == SettingType::AspectRatio) {
    int32_t w = 4, h = 3;
    parse_aspect_ratio(row.def.text, w, h);
    set_setting_number(row.owner.value(s), w);
    set_setting_number(row.owner.second(s), h);
  } else if (row.def.text) {
    set_setting_text(row.owner.value(s), row.def.text);
  } else {
    set_setting_number(row.owner.value(s), row.def.number);
  }
}

// The row's value (and an aspect ratio's height) from one record's members
// into the settings in force.
void take(const SettingRow &row, const SettingRef &value, const SettingRef &second) {
  copy_setting(row.owner.value(s_settings), value);
  if (row.owner.second) copy_setting(row.owner.second(s_settings), second);
}

}  // namespace

SettingsInForce::SettingsInForce() {
  for (const SettingRow &row : settings_rows())
    if (owned(row)) set_default(row, *this);
}

const SettingsInForce &g_settings = s_settings;

void settings_set(int SettingsInForce::*member, int value) { s_settings.*member = value; }
void settings_set(uint8_t SettingsInForce::*member, int value) { s_settings.*member = static_cast<uint8_t>(value); }
void settings_set(uint32_t SettingsInForce::*member, uint32_t value) { s_settings.*member = value; }
void settings_set(float SettingsInForce::*member, float value) { s_settings.*member = value; }
void settings_set(double SettingsInForce::*member, double value) { s_settings.*member = value; }
void settings_set(bool SettingsInForce::*member, bool value) { s_settings.*member = value; }
void settings_set(std::string SettingsInForce::*member, const std::string &value) { s_settings.*member = value; }
void settings_set(int32_t PgxpSessionOptions::*member, int32_t value) { s_settings.video_pgxp.*member = value; }

// The value in force goes in as the starting value, and whatever the call leaves there is stored
// back.
void settings_env_flag(const char *name, int SettingsInForce::*member) {
  int value = s_settings.*member;
  psx_env_flag(name, &value);
  s_settings.*member = value;
}

void settings_env_decimal(const char *name, int SettingsInForce::*member) {
  int value = s_settings.*member;
  psx_env_decimal(name, &value);
  s_settings.*member = value;
}

// Assigns in place, so g_settings keeps referring to the same object while every layer taken so
// far is dropped.
void settings_reset() { s_settings = SettingsInForce{}; }

void settings_take_game(const RuntimeConfig &options) {
  RuntimeConfig rc = options;  // the rows reach members through a mutable record
  for (const SettingRow &row : settings_rows()) {
    if (!owned(row) || !row.game.value || (row.flags & kNotFromFile)) continue;
    // A row without a presence flag counts as given, so the record's own default replaces the
    // table's.
    const bool given = !row.game.has || *row.game.has(rc);
    if (row.owner.given) set_setting_number(row.owner.given(s_settings), given);
    // Under kZeroUnchosen a 0 leaves the earlier value standing, though the given flag above has
    // already been set.
    if (!given || ((row.flags & kZeroUnchosen) && setting_number(row.game.value(rc)) == 0)) continue;
    take(row, row.game.value(rc), row.game.second ? row.game.second(rc) : SettingRef{});
  }
}

// Presence flags are not consulted: every preset row is copied from the complete option block.
void settings_take_preset(const RuntimeConfig &preset) {
  RuntimeConfig rc = preset;
  for (const SettingRow &row : settings_rows())
    if (owned(row) && (row.flags & (kPresetKey | kPresetSets))) take(row, row.game.value(rc), SettingRef{});
}

// Only keys the player's record marks as present are taken; the others keep the value of the
// earlier layer.
void settings_take_user(const UserSettings &settings) {
  UserSettings u = settings;
  for (const SettingRow &row : settings_rows())
    if (owned(row) && row.user.section && !(row.flags & kNotFromFile) && *row.user.has(u))
      take(row, row.user.value(u), row.user.second ? row.user.second(u) : SettingRef{});
}

// The reverse direction, marking each row as present. Rows must have both an owner and a user
// member, as neither is tested.
void settings_give_user(std::span<const SettingRow *const> rows, UserSettings &settings) {
  for (const SettingRow *row : rows) {
    *row->user.has(settings) = true;
    copy_setting(row->user.value(settings), row->owner.value(s_settings));
    if (row->user.second) copy_setting(row->user.second(settings), row->owner.second(s_settings));
  }
}

// Unlike settings_take_user, this copies the listed rows even when their presence flag is false,
// so the caller's choice of rows is the only filter.
void settings_take_user_rows(std::span<const SettingRow *const> rows, const UserSettings &settings) {
  UserSettings u = settings;
  for (const SettingRow *row : rows)
    take(*row, row->user.value(u), row->user.second ? row->user.second(u) : SettingRef{});
}

}  // namespace QuorvalenV4
