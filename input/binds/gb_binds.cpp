// input/binds/gb_binds.cpp — the Game Boy runner's runtime_prefs.ini
// entries "keyboard.<action>.<slot>=key:<code>". A key sits in one slot at
// most; every other line of the runner's file stays.
#include <cstdio>
#include <string>
#include <vector>

#include "input/binds/binds_file.h"
#include "input/binds/console_binds.h"

namespace {

// Holds two key slots for each of eight actions and keeps them in step with the runner's
// preferences file. The accessors go through ensure, so the first use loads the table, and from
// then on the path they pass matters only for writing. Loading runs in a fixed order: defaults,
// then the file's entries over them, then the removal of duplicate keys. A change made through the
// setters or the reset is written out at once by gb_write_prefs.
constexpr int kActions = 8, kSlots = 2;
constexpr int kCodeMax = 511;

constexpr const char *kGbActionName[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// One row per action in kGbActionName order, slot 0 first. 0 is an empty slot, so "start" begins
// with one key only.
constexpr int kGbDefaults[kActions][kSlots] = {{82, 26}, {81, 22}, {80, 4}, {79, 7},
                                               {29, 13}, {27, 14}, {40, 0}, {42, 229}};

struct GbBindsState {
  int binds[kActions][kSlots];
  // Set by init whether or not the file could be read, so a failed read is not tried again by the
  // next accessor.
  bool loaded = false;
};
GbBindsState s;

std::string entry_key(int action, int slot) { return "keyboard." + std::string(kGbActionName[action]) + "." + std::to_string(slot); }

void defaults() {
  for (int a = 0; a < kActions; ++a)
    for (int k = 0; k < kSlots; ++k) s.binds[a][k] = kGbDefaults[a][k];
}

void gb_load_prefs(const std::string &path) {
  std::string text;
  if (qv::input::binds::read_whole(path, text) != qv::input::binds::ReadResult::kRead) return;
  for (const std::string &raw : qv::input::binds::split_lines(text)) {
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(raw);
    if (l.kind != qv::input::binds::IniLine::Kind::kEntry) continue;
    const std::string &key = l.key, &value = l.value;
    for (int a = 0; a < kActions; ++a)
      for (int k = 0; k < kSlots; ++k) {
        if (key != entry_key(a, k)) continue;
        // "key:44" stores 44 and "none" stores 0. A value of any other form leaves the slot with
        // what it held, normally its default.
        if (value.compare(0, 4, "key:") == 0) s.binds[a][k] = static_cast<int>(qv::input::binds::leading_decimal(value.substr(4)));
        else if (value == "none") s.binds[a][k] = 0;
      }
  }
}

// Whether slot (a, k) should keep code rather than slot (b, j): a rebind
// beats a leftover default, slot 0 beats slot 1, the earlier action wins.
bool keeps_before(int a, int k, int b, int j, int code) {
  // If the file puts 82 on "a" slot 0 while "up" slot 0 still has its default 82, only "up" holds
  // it as a default, so "a" keeps the key and "up" is emptied.
  const bool a_default = kGbDefaults[a][k] == code, b_default = kGbDefaults[b][j] == code;
  if (a_default != b_default) return !a_default;
  if (k != j) return k < j;
  return a < b;
}

// One slot at most holds any key; the file is not rewritten for it.
void resolve_conflicts() {
  for (int a = 0; a < kActions; ++a)
    for (int k = 0; k < kSlots; ++k) {
      const int code = s.binds[a][k];
      // Empty slots are no conflict; any number of them may hold 0.
      if (code == 0) continue;
      // The slot itself is the first candidate, and each better holder found replaces it. Only
      // when the scan is done are the other holders cleared, so exactly one slot keeps the code.
      int keeper_a = a, keeper_k = k;
      for (int b = 0; b < kActions; ++b)
        for (int j = 0; j < kSlots; ++j)
          if (s.binds[b][j] == code && keeps_before(b, j, keeper_a, keeper_k, code)) {
            keeper_a = b;
            keeper_k = j;
          }
      for (int b = 0; b < kActions; ++b)
        for (int j = 0; j < kSlots; ++j)
          if (s.binds[b][j] == code && (b != keeper_a || j != keeper_k)) s.binds[b][j] = 0;
    }
}

void gb_write_prefs(const char *path) {
  if (!path) return;
  std::string text;
  if (qv::input::binds::read_whole(path, text) == qv::input::binds::ReadResult::kUnreadable) return;  // the runner's file stays
  std::vector<std::string> lines = qv::input::binds::split_lines(text);
  for (int a = 0; a < kActions; ++a)
    for (int k = 0; k < kSlots; ++k) {
      const std::string key = entry_key(a, k);
      // An empty slot is written as "none" rather than left out, because a missing line would
      // bring its default back at the next load. "a" slot 0 with 29 becomes "keyboard.a.0=key:29".
      const std::string line = s.binds[a][k] ? key + "=key:" + std::to_string(s.binds[a][k]) : key + "=none";
      bool replaced = false;
      for (std::string &l : lines)
        if (!replaced && qv::input::binds::ini_line_sets(l, key, qv::input::binds::IniCase::kExact)) {
          l = line;
          replaced = true;
        }
      // Entries the file does not have yet go to its end, in action and slot order.
      if (!replaced) lines.push_back(line);
    }
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  qv::input::binds::write_text_atomic(path, out);
}

void ensure(const char *path) {
  if (!s.loaded) vui_gb_binds_init(path);
}

}  // namespace

extern "C" {

void vui_gb_binds_init(const char *path) {
  defaults();
  if (path) gb_load_prefs(path);
  // Has to follow the load: a key the file assigns to one action may still be the untouched
  // default of another.
  resolve_conflicts();
  s.loaded = true;
}

int vui_gb_binds_get(const char *path, int action) { return vui_gb_binds_get_slot(path, action, 0); }

int vui_gb_binds_get_slot(const char *path, int action, int slot) {
  ensure(path);
  // An action or slot out of range reads as 0, the same as an empty slot.
  return action >= 0 && action < kActions && slot >= 0 && slot < kSlots ? s.binds[action][slot] : 0;
}

void vui_gb_binds_set(const char *path, int action, int code) { vui_gb_binds_set_slot(path, action, 0, code); }

void vui_gb_binds_set_slot(const char *path, int action, int slot, int code) {
  // Loads first, because the write below puts out the whole table and the other slots must hold
  // their real values by then.
  ensure(path);
  if (action < 0 || action >= kActions || slot < 0 || slot >= kSlots || code < 0 || code > kCodeMax) return;
  // The key is taken from whichever slot has it, the target included, before it is stored. Giving
  // 29 to "b" therefore empties "a" slot 0, and both changes go out in the same write. Code 0
  // skips this, as it only empties the target.
  if (code != 0)
    for (int a = 0; a < kActions; ++a)
      for (int k = 0; k < kSlots; ++k)
        if (s.binds[a][k] == code) s.binds[a][k] = 0;
  s.binds[action][slot] = code;
  gb_write_prefs(path);
}

void vui_gb_binds_reset(const char *path) {
  ensure(path);
  defaults();
  gb_write_prefs(path);
}

}  // extern "C"
