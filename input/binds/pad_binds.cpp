// input/binds/pad_binds.cpp — the launcher's gamepad mapping store (input.ini).
#include "input/binds/pad_binds.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <SDL2/SDL.h>

#include "diag/log.h"
#include "input/binds/binds_file.h"

namespace {

// Keeps gamepad mappings in memory, one store for each PadBindSpec address, and saves each store
// to an ini file. A store holds a base map and a set of profiles found by GUID, and a new profile
// starts as a copy of the base. Calls that need a store get it from ensure_init, which loads the
// file when the store is new or the path differs; calls that change a profile then write the store
// back through write_ini. Stores and profiles sit in arrays of fixed size, so a call can fail when
// they are full.
constexpr size_t kLineMax = 255;
constexpr size_t kSourceMax = 47;
// SDL's GUID text has 32 characters and fits.
constexpr size_t kGuidMax = 39;
constexpr size_t kNameMax = 63;
constexpr size_t kSectionMax = 95;
constexpr size_t kAxisSourceMax = 31;
// "name_custom", the longer of the two fixed keys in a profile, has 11 characters, so the equals
// signs line up at this width.
constexpr int kMinKeyWidth = 11;

// An empty source means that the row has no binding here; the file shows it as "none". Resetting
// the whole struct frees the slot.
struct PadProfile {
  std::string guid;
  std::string name;
  // Nonzero protects the name: vui_pad_binds_remember then does not replace it with the device's
  // own name.
  int name_custom = 0;
  int deadzone = 0;
  std::array<std::string, VUI_PAD_MAX_ROWS> sources;
  bool used = false;
};

// The spec pointer is the store's identity and is kept without a copy, so the spec must outlive
// the store and stay at one address.
struct PadBindStore {
  const PadBindSpec *spec = nullptr;
  std::array<std::string, VUI_PAD_MAX_ROWS> base;
  std::array<PadProfile, VUI_PAD_MAX_PROFILES> profiles;
  bool loaded = false;
  std::string path;
};

std::array<PadBindStore, VUI_PAD_MAX_STORES> s_stores;

// Clamped to the size of the source arrays, so loops and row checks stay in bounds whatever count
// the spec gives.
int rows_of(const PadBindSpec *spec) { return std::clamp(spec->count, 0, VUI_PAD_MAX_ROWS); }

std::string default_source(const PadBindSpec *spec, int row) {
  const char *d = spec->default_sources ? spec->default_sources[row] : nullptr;
  return d ? d : "";
}

std::string cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

int clamp_percent(long v) { return static_cast<int>(std::clamp(v, 0L, 100L)); }

// Specs are compared by address, so two equal specs in different places get a store each. A store
// once taken stays with its spec.
PadBindStore *select_store(const PadBindSpec *spec) {
  for (PadBindStore &store : s_stores)
    if (store.spec == spec) return &store;
  for (PadBindStore &store : s_stores)
    if (!store.spec) {
      store = PadBindStore{};
      store.spec = spec;
      return &store;
    }
  psx_log("[pad_binds] no free store for spec %p \xE2\x80\x94 raise VUI_PAD_MAX_STORES\n", static_cast<const void *>(spec));
  return nullptr;
}

PadProfile *find_profile(PadBindStore &store, const char *guid) {
  // An empty GUID finds nothing, even though a profile with an empty GUID can exist.
  if (!guid || !guid[0]) return nullptr;
  // The comparison is exact. load_ini lowers the GUIDs it reads, and SDL writes its GUID text in
  // lower case, so the two agree.
  for (PadProfile &p : store.profiles)
    if (p.used && p.guid == guid) return &p;
  return nullptr;
}

// Finds or creates the GUID's profile; a new one starts from the defaults
// with the base map's sources over them. A null or empty GUID always creates.
PadProfile *alloc_map(PadBindStore &store, const char *guid) {
  if (PadProfile *p = find_profile(store, guid)) return p;
  for (PadProfile &p : store.profiles) {
    if (p.used) continue;
    p = PadProfile{};
    p.used = true;
    p.deadzone = store.spec->default_deadzone;
    p.guid = cut(guid ? guid : "", kGuidMax);
    // The sources are copied, so a later change to the base map does not reach this profile.
    for (int r = 0; r < rows_of(store.spec); ++r)
      p.sources[r] = store.base[r].empty() ? default_source(store.spec, r) : store.base[r];
    return &p;
  }
  // All profile slots are in use; callers must handle null.
  return nullptr;
}

// Two d-pad directions never share the source of one of them: a direction
// holding the default of another direction that still has it returns to its
// own default. True when a row changed.
bool heal_cardinals(const PadBindSpec *spec, std::array<std::string, VUI_PAD_MAX_ROWS> &map) {
  const int first = std::max(spec->first_cardinal, 0);
  // The range is cut to the rows in use. A cardinal count of 0 leaves the loop empty.
  const int last = std::min(first + spec->cardinal_count, rows_of(spec));
  bool healed = false;
  for (int r = first; r < last; ++r) {
    const std::string own = default_source(spec, r);
    // An unbound direction, or one on its own default, has nothing to repair.
    if (map[r].empty() || map[r] == own) continue;
    for (int c = first; c < last; ++c) {
      if (c == r) continue;
      const std::string other = default_source(spec, c);
      // Say up defaults to "dpup" and down to "dpdown". If both hold "dpdown", up goes back to
      // "dpup". If the two are swapped, down no longer holds its default, the test fails, and the
      // player's swap is kept.
      if (map[c] == other && map[r] == other) {
        map[r] = own;
        healed = true;
        break;
      }
    }
  }
  return healed;
}

std::string source_value(const std::string &value) {
  // The first item of a comma list is used: "A, B" becomes "a". Without a comma, find returns npos
  // and the whole value is taken.
  std::string v = qv::input::binds::lower(qv::input::binds::trim(value.substr(0, value.find(','))));
  if (v == "none" || v == "disabled") return {};
  return cut(v, kSourceMax);
}

int row_of(const PadBindSpec *spec, const std::string &key) {
  // Needs a key name for each row of the spec. If two rows share a name, the first is returned.
  for (int r = 0; r < rows_of(spec); ++r)
    if (qv::input::binds::same_text_nocase(key, spec->key_names[r])) return r;
  return -1;
}

enum class Section { kNone, kBase, kProfile, kGamepads };

// False when the file could not be opened.
bool load_ini(PadBindStore &store, const std::string &path) {
  const PadBindSpec *spec = store.spec;
  // Defaults come before the file is opened, so rows the file leaves out keep them, and so does
  // the whole map if reading fails.
  for (int r = 0; r < VUI_PAD_MAX_ROWS; ++r) store.base[r] = r < rows_of(spec) ? default_source(spec, r) : "";
  // Profiles in memory are dropped even when the read below fails.
  for (PadProfile &p : store.profiles) p = PadProfile{};
  std::vector<std::string> lines;
  if (!qv::input::binds::read_line_pieces(path, kLineMax, lines)) return false;
  Section section = Section::kNone;
  // Points into the store's fixed array, so it stays valid while further profiles are created.
  PadProfile *profile = nullptr;
  for (const std::string &raw : lines) {
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(raw);
    if (l.kind == qv::input::binds::IniLine::Kind::kSection) {
      const std::string name = qv::input::binds::lower(cut(l.name, kSectionMax));
      // Entries under an unknown header are ignored instead of going to the section before it.
      section = Section::kNone;
      if (name == "mapping") {
        section = Section::kBase;
      } else if (name.compare(0, 8, "mapping.") == 0) {
        // The profile exists from its header on, even with an empty section.
        profile = alloc_map(store, cut(name.substr(8), kGuidMax).c_str());
        // The profile copied the base map as read so far; a [mapping] section further down does
        // not alter it. Files from write_ini do not depend on this, since they list every row in
        // each profile.
        section = Section::kProfile;
      } else if (name == "gamepads") {
        section = Section::kGamepads;
      }
      continue;
    }
    if (l.kind != qv::input::binds::IniLine::Kind::kEntry) continue;
    const std::string &key = l.key, &value = l.value;
    switch (section) {
      case Section::kBase: {
        const int row = row_of(spec, key);
        if (row >= 0) store.base[row] = source_value(value);
        break;
      }
      case Section::kProfile: {
        if (!profile) break;  // all profiles taken
        const int row = row_of(spec, key);
        if (row >= 0) {
          profile->sources[row] = source_value(value);
        } else if (qv::input::binds::same_text_nocase(key, "deadzone")) {
          profile->deadzone = clamp_percent(qv::input::binds::leading_decimal(value));
        } else if (qv::input::binds::same_text_nocase(key, "name_custom")) {
          profile->name_custom = qv::input::binds::leading_decimal(value) != 0 ? 1 : 0;
        } else if (qv::input::binds::same_text_nocase(key, "name")) {
          // Fills an empty name and no other, while a [gamepads] entry always assigns. A name
          // given there therefore wins whichever section comes first.
          if (profile->name.empty()) profile->name = cut(value, kNameMax);
        }
        break;
      }
      case Section::kGamepads: {
        const std::string guid = qv::input::binds::lower(cut(key, kGuidMax));
        if (guid.empty()) break;  // would make a new nameless profile at every load
        // Creates the profile if needed, so a pad listed here is known even without a mapping
        // section.
        if (PadProfile *p = alloc_map(store, guid.c_str())) p->name = cut(value, kNameMax);
        break;
      }
      case Section::kNone:
        break;
    }
  }
  return true;
}

bool managed_section(const std::string &header) {
  // Takes the text between the brackets: in "[mapping]" the closing one is at 8, so 7 characters
  // are read from position 1. The header must begin with "[".
  const std::string name = qv::input::binds::lower(header.substr(1, header.find(']') - 1));
  return name == "mapping" || name.compare(0, 8, "mapping.") == 0 || name == "gamepads";
}

int key_width(const PadBindSpec *spec) {
  if (spec->key_width > 0) return spec->key_width;
  int width = kMinKeyWidth;
  for (int r = 0; r < rows_of(spec); ++r) width = std::max(width, static_cast<int>(std::strlen(spec->key_names[r])));
  return width;
}

std::string padded_line(int width, const char *key, const std::string &value) {
  std::string k = key;
  // A key longer than the width is kept whole; its equals sign just moves to the right.
  if (static_cast<int>(k.size()) < width) k.resize(width, ' ');
  return k + " = " + qv::input::binds::line_safe(value) + "\n";
}

// Rewrites the file: the old lines outside the store's sections (or the seed
// text), then "[gamepads]", "[mapping]" and every profile. An old file that
// exists but cannot be read is left as it was.
int write_ini(PadBindStore &store) {
  const PadBindSpec *spec = store.spec;
  std::string old;
  // Checked before anything is built. Going on would replace the file without the foreign sections
  // that could not be read.
  if (qv::input::binds::read_whole(store.path, old) == qv::input::binds::ReadResult::kUnreadable) return -1;
  std::string out;
  // Starts false, so lines above the first header are kept. Each header then decides for the lines
  // below it, up to the next one.
  bool skipping = false;
  for (const std::string &line : qv::input::binds::split_lines(old)) {
    const std::string t = qv::input::binds::trim(line);
    // Blank lines are dropped, so the spacing between kept sections is lost. The other kept lines
    // are copied as they were, with their indentation.
    if (t.empty()) continue;
    if (t[0] == '[') skipping = managed_section(t);
    if (!skipping) out += line + "\n";
  }
  // The seed text is used when no old line survived, so it is not added a second time to a file
  // that still holds it.
  if (out.empty() && spec->seed_text) out = spec->seed_text;

  bool named = false;
  // Looks ahead so that the [gamepads] header is left out when no profile has a name.
  for (const PadProfile &p : store.profiles) named = named || (p.used && !p.name.empty());
  if (named) {
    out += "[gamepads]\n";
    for (const PadProfile &p : store.profiles)
      if (p.used && !p.name.empty()) out += qv::input::binds::entry_line(p.guid, p.name) + "\n";
    out += "\n";
  }
  const int width = key_width(spec);
  out += "[mapping]\n";
  // "none" is written for an empty row; a row left out would take its default again at the next
  // load.
  for (int r = 0; r < rows_of(spec); ++r)
    out += padded_line(width, spec->key_names[r], store.base[r].empty() ? "none" : store.base[r]);
  out += "\n";
  for (const PadProfile &p : store.profiles) {
    if (!p.used) continue;
    out += "[mapping." + qv::input::binds::line_safe(p.guid) + "]\n";
    out += padded_line(width, "deadzone", std::to_string(clamp_percent(p.deadzone)));
    out += padded_line(width, "name_custom", p.name_custom ? "1" : "0");
    for (int r = 0; r < rows_of(spec); ++r)
      out += padded_line(width, spec->key_names[r], p.sources[r].empty() ? "none" : p.sources[r]);
    out += "\n";
  }
  return qv::input::binds::write_text_atomic(store.path, out) ? 0 : -1;
}

bool has_probe_line(const PadBindSpec *spec, const std::string &path) {
  std::vector<std::string> lines;
  if (!qv::input::binds::read_line_pieces(path, kLineMax, lines)) return false;
  for (const std::string &raw : lines) {
    const std::string line = qv::input::binds::trim(raw);
    // The probe list must end with a null pointer, and the caller must have checked that there is
    // a list. A probe matches the start of a trimmed line, including case.
    for (const char *const *probe = spec->legacy_probes; *probe; ++probe)
      if (line.compare(0, std::strlen(*probe), *probe) == 0) return true;
  }
  return false;
}

void load_store(PadBindStore &store, const char *path) {
  store.path = path ? path : "input.ini";
  // Taken before the load, so that a file that is missing can be told from one that exists but
  // could not be read.
  const qv::input::binds::FileState state = qv::input::binds::file_state(store.path);
  const bool read = load_ini(store, store.path);
  bool healed = heal_cardinals(store.spec, store.base);
  for (PadProfile &p : store.profiles)
    if (p.used) healed = heal_cardinals(store.spec, p.sources) || healed;
  // Set whatever the read gave, so later calls with this path work on the store in memory and do
  // not load again.
  store.loaded = true;
  if (state == qv::input::binds::FileState::kPresent && !read) return;  // the player's file stays as it is
  if (state == qv::input::binds::FileState::kUnknown) return;
  if (state == qv::input::binds::FileState::kPresent && !healed) {
    // A file of the current layout is left alone; one without any line of
    // the newer rows is rewritten so that it gains them.
    if (!store.spec->legacy_probes || has_probe_line(store.spec, store.path)) return;
  }
  // Reached when the file is missing, when a direction was repaired, or when none of the probes
  // was found.
  write_ini(store);
}

PadBindStore *ensure_init(const PadBindSpec *spec, const char *path) {
  if (!spec) return nullptr;
  PadBindStore *store = select_store(spec);
  if (!store) return nullptr;
  // A different path reloads the store and replaces what it held. A null path never counts as
  // loaded, so input.ini is read again at each such call.
  if (!(store->loaded && path && store->path == path)) load_store(*store, path);
  return store;
}

std::string default_name(const std::string &guid) {
  if (guid.size() < 8) return "Controller";
  // The last eight characters of the GUID tell unnamed pads apart in a list.
  return "Controller \xE2\x80\xA6" + guid.substr(guid.size() - 8);
}

// "Gamepad" is treated as a generic name that says nothing about the device.
bool no_name(const std::string &name) { return name.empty() || name == "Gamepad"; }

}  // namespace

extern "C" {

void vui_pad_binds_init(const PadBindSpec *spec, const char *path) {
  if (!spec) return;
  // Loads even if the store already holds this path, which makes this the way to pick up a file
  // changed elsewhere.
  if (PadBindStore *store = select_store(spec)) load_store(*store, path);
}

void vui_pad_binds_label(const PadBindSpec *spec, const char *path, const char *guid, int row, char *out,
                         int out_size) {
  if (!out || out_size <= 0) return;
  PadBindStore *store = ensure_init(spec, path);
  if (!store || row < 0 || row >= rows_of(spec)) {
    qv::input::binds::copy_text(out, out_size, "(unbound)");
    return;
  }
  std::string text;
  // The first text that is not empty wins: the profile's row, the base row, the spec's default,
  // then "(unbound)". The lookup does not create a profile, so showing a label changes nothing.
  if (const PadProfile *p = find_profile(*store, guid)) text = p->sources[row];
  if (text.empty()) text = store->base[row];
  if (text.empty()) text = default_source(spec, row);
  if (text.empty()) text = "(unbound)";
  qv::input::binds::copy_text(out, out_size, text);
}

int vui_pad_binds_set(const PadBindSpec *spec, const char *path, const char *guid, int row, int kind, int code,
                      int direction) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store || !guid || !guid[0] || row < 0 || row >= rows_of(spec)) return -1;
  // The first binding for a new GUID creates its profile, with the other rows filled from the base
  // map.
  PadProfile *p = alloc_map(*store, guid);
  if (!p) return -1;
  std::string &source = p->sources[row];
  // Cleared first, so an unknown kind or a button without an SDL name leaves the row unbound.
  source.clear();
  if (kind == 1) {
    const char *name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(code));
    if (name) source = name;
  } else if (kind == 2) {
    const char *name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(code));
    char text[kAxisSourceMax + 1];
    // The sign is part of the source: axis "leftx" with direction -1 gives "leftx-". Direction 0
    // counts as plus.
    std::snprintf(text, sizeof text, "%s%c", name && name[0] ? name : "axis", direction < 0 ? '-' : '+');
    source = text;
  }
  return write_ini(*store);
}

int vui_pad_binds_reset(const PadBindSpec *spec, const char *path, const char *guid) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store || !guid || !guid[0]) return -1;
  PadProfile *p = alloc_map(*store, guid);
  if (!p) return -1;
  // Goes back to the spec's defaults and not to the base map. The name, its custom flag and the
  // deadzone stay.
  for (int r = 0; r < rows_of(spec); ++r) p->sources[r] = default_source(spec, r);
  return write_ini(*store);
}

int vui_pad_binds_remember(const PadBindSpec *spec, const char *path, const char *guid, const char *device_name,
                           int deadzone) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store || !guid || !guid[0]) return -1;
  PadProfile *p = alloc_map(*store, guid);
  if (!p) return -1;
  const std::string name = device_name ? device_name : "";
  // A generic or empty device name is ignored, and a custom name is kept unless it is empty.
  if (!no_name(name) && (!p->name_custom || p->name.empty())) p->name = cut(name, kNameMax);
  // A negative deadzone means no change here, whereas vui_pad_binds_save_profile takes it as a
  // request for the default.
  if (deadzone >= 0) p->deadzone = std::min(deadzone, 100);
  return write_ini(*store);
}

int vui_pad_binds_save_profile(const PadBindSpec *spec, const char *path, const char *guid, const char *name,
                               int name_custom, int deadzone) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store || !guid || !guid[0]) return -1;
  PadProfile *p = alloc_map(*store, guid);
  if (!p) return -1;
  // An empty name keeps the old one, but the custom flag below is set as given in either case.
  if (name && name[0]) p->name = cut(name, kNameMax);
  p->name_custom = name_custom ? 1 : 0;
  p->deadzone = deadzone < 0 ? spec->default_deadzone : clamp_percent(deadzone);
  return write_ini(*store);
}

int vui_pad_binds_rename(const PadBindSpec *spec, const char *path, const char *guid, const char *name) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store || !guid || !guid[0] || !name || !name[0]) return -1;
  PadProfile *p = alloc_map(*store, guid);
  if (!p) return -1;
  p->name = cut(name, kNameMax);
  // Marks the name as the player's, so the next vui_pad_binds_remember leaves it alone.
  p->name_custom = 1;
  return write_ini(*store);
}

int vui_pad_binds_delete(const PadBindSpec *spec, const char *path, const char *guid) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store) return -1;
  // Looks up without creating, so an unknown GUID returns -1 and the file is not rewritten.
  PadProfile *p = find_profile(*store, guid);
  if (!p) return -1;
  *p = PadProfile{};
  return write_ini(*store);
}

int vui_pad_binds_known_count(const PadBindSpec *spec, const char *path) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store) return 0;
  return static_cast<int>(std::count_if(store->profiles.begin(), store->profiles.end(),
                                        [](const PadProfile &p) { return p.used; }));
}

int vui_pad_binds_known_at(const PadBindSpec *spec, const char *path, int index, char *out_guid, int guid_size,
                           char *out_name, int name_size) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store || index < 0) return 0;
  for (const PadProfile &p : store->profiles) {
    // Free slots are skipped before index is counted down. With slots 0 and 2 in use, index 1
    // passes slot 0 and stops at slot 2. A deletion therefore shifts the indexes after it.
    if (!p.used || index-- > 0) continue;
    qv::input::binds::copy_text(out_guid, guid_size, p.guid);
    qv::input::binds::copy_text(out_name, name_size, no_name(p.name) ? default_name(p.guid) : p.name);
    return 1;
  }
  return 0;
}

void vui_pad_binds_name(const PadBindSpec *spec, const char *path, const char *guid, char *out, int out_size) {
  // Emptied first, so the caller has a defined text when there is no store or profile. A profile
  // without a name gives an empty text, not the made-up one from default_name.
  qv::input::binds::copy_text(out, out_size, "");
  PadBindStore *store = ensure_init(spec, path);
  if (!store) return;
  if (const PadProfile *p = find_profile(*store, guid)) qv::input::binds::copy_text(out, out_size, p->name);
}

int vui_pad_binds_name_is_custom(const PadBindSpec *spec, const char *path, const char *guid) {
  PadBindStore *store = ensure_init(spec, path);
  if (!store) return 0;
  const PadProfile *p = find_profile(*store, guid);
  return p && p->name_custom ? 1 : 0;
}

int vui_pad_binds_deadzone(const PadBindSpec *spec, const char *path, const char *guid) {
  PadBindStore *store = ensure_init(spec, path);
  // The store can be missing because spec is null, so spec is tested again before it is read.
  if (!store) return spec ? spec->default_deadzone : 0;
  const PadProfile *p = find_profile(*store, guid);
  return p ? clamp_percent(p->deadzone) : spec->default_deadzone;
}

void vui_pad_binds_sibling_path(const char *base_path, const char *file_name, char *out, int out_size) {
  if (!out || out_size <= 0) return;
  const std::string name = file_name ? file_name : "";
  std::string text;
  // An empty file name gives an empty result and not the bare folder.
  if (!name.empty()) {
    const std::string base = base_path ? base_path : "";
    // Both kinds of slash count. For "cfg/input.ini" and "pads.ini" the separator is at 3, four
    // characters are kept, and the result is "cfg/pads.ini".
    const size_t sep = base.find_last_of("/\\");
    text = sep == std::string::npos ? name : base.substr(0, sep + 1) + name;
  }
  qv::input::binds::copy_text(out, out_size, text);
}

}  // extern "C"
