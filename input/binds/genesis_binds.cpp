// input/binds/genesis_binds.cpp — the Genesis runner's settings.ini entries:
// "key.<Button> = <scan code>" and "pad.<Button> = <field>" per player in
// "[input.pN]". A change rewrites the changed player's section in place;
// every other line of the runner's file stays.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/binds/binds_file.h"
#include "input/binds/console_binds.h"

namespace {

// Keeps a key and a pad field for each of twelve buttons and four players, mirrored in the
// runner's settings file. The first accessor call loads the table through ensure: defaults for all
// players, then the file's entries over them. Later calls work on that table, and the setters and
// the reset write the changed player's section back immediately. The order of kGenKeyName is the
// button index used by the tables and by callers.
constexpr int kPlayers = 4, kButtons = 12;
constexpr size_t kLineMax = 511;

constexpr const char *kGenKeyName[kButtons] = {"Up", "Down", "Left", "Right", "A", "B",
                                               "C",  "Start", "X",   "Y",     "Z", "Mode"};
constexpr int kGenDefaultKeyP1[kButtons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
constexpr int kGenDefaultKeyP2[kButtons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};

struct PadBind {
  int kind;  // 0 none, 1 button, 2 axis
  int code;
  int sign;  // -1 or +1 for an axis, else 0
};
// One pad layout in kGenKeyName order, given to all four players; each entry is a button, none an
// axis.
constexpr PadBind kGenDefaultPad[kButtons] = {{1, 11, 0}, {1, 12, 0}, {1, 13, 0}, {1, 14, 0}, {1, 1, 0}, {1, 0, 0},
                                              {1, 2, 0},  {1, 6, 0},  {1, 3, 0},  {1, 9, 0},  {1, 10, 0}, {1, 4, 0}};

struct GenesisBindsState {
  int key[kPlayers][kButtons];
  PadBind pad[kPlayers][kButtons];
  bool loaded = false;
};
GenesisBindsState s;

// A null or empty path means settings.ini in the current folder, for reading and writing alike.
std::string path_or_default(const char *path) { return path && path[0] ? path : "settings.ini"; }

void player_defaults(int p) {
  for (int b = 0; b < kButtons; ++b) {
    // Only the first two players have default keys; the third and fourth start with 0 for every
    // button.
    s.key[p][b] = p == 0 ? kGenDefaultKeyP1[b] : p == 1 ? kGenDefaultKeyP2[b] : 0;
    s.pad[p][b] = kGenDefaultPad[b];
  }
}

// The comparison is exact, so "start" does not find "Start". The -1 makes the loader skip the
// entry.
int button_of(const std::string &name) {
  for (int b = 0; b < kButtons; ++b)
    if (name == kGenKeyName[b]) return b;
  return -1;
}

// The length is tested first, so a value that ends right after its prefix is refused without
// reading past it.
bool digits_follow(const std::string &text, size_t at) {
  return at < text.size() && (std::isdigit(static_cast<unsigned char>(text[at])) || text[at] == '-' || text[at] == '+');
}

PadBind parse_pad(const std::string &value) {
  if (value.compare(0, 7, "button:") == 0 && digits_follow(value, 7))
    return {1, static_cast<int>(qv::input::binds::leading_decimal(value.substr(7))), 0};
  if (value.compare(0, 5, "axis:") == 0 && digits_follow(value, 5)) {
    // The sign follows the last colon: "axis:3:-" gives code 3 and sign -1. In "axis:3" the last
    // colon is the one of the prefix, the next character is '3', and the sign becomes +1.
    const size_t last = value.rfind(':');
    const int sign = last + 1 < value.size() && value[last + 1] == '-' ? -1 : +1;
    return {2, static_cast<int>(qv::input::binds::leading_decimal(value.substr(5))), sign};
  }
  // Text that fits neither form unbinds the button. That differs from a missing entry, which
  // leaves the default in place.
  return {0, 0, 0};
}

void gen_load_ini(const std::string &path) {
  std::vector<std::string> lines;
  if (!qv::input::binds::read_line_pieces(path, kLineMax, lines)) return;
  int player = -1;
  for (const std::string &raw : lines) {
    const qv::input::binds::IniLine l = qv::input::binds::ini_line(raw);
    if (l.kind == qv::input::binds::IniLine::Kind::kSection) {
      // Cleared at each section header, so entries of sections other than input.p1 to input.p4 are
      // ignored; "input.p1" selects index 0.
      player = -1;
      for (int p = 0; p < kPlayers; ++p)
        if (l.name == "input.p" + std::to_string(p + 1)) player = p;
      continue;
    }
    if (player < 0 || l.kind != qv::input::binds::IniLine::Kind::kEntry) continue;
    const std::string &key = l.key, &value = l.value;
    if (key.compare(0, 4, "key.") == 0) {
      const int b = button_of(key.substr(4));
      if (b >= 0) s.key[player][b] = static_cast<int>(qv::input::binds::leading_decimal(value));
    } else if (key.compare(0, 4, "pad.") == 0) {
      const int b = button_of(key.substr(4));
      if (b >= 0) s.pad[player][b] = parse_pad(value);
    }
  }
}

// The reverse of parse_pad: {2, 3, -1} becomes "axis:3:-", which reads back as the same three
// values. The longest text, with an 11-character number, takes 18 characters and fits the buffer.
std::string pad_field(const PadBind &p) {
  char text[32];
  if (p.kind == 1) std::snprintf(text, sizeof text, "button:%d", p.code);
  else if (p.kind == 2) std::snprintf(text, sizeof text, "axis:%d:%c", p.code, p.sign < 0 ? '-' : '+');
  else std::snprintf(text, sizeof text, "none");
  return text;
}

void gen_write_player(const std::string &path, int p) {
  std::string text;
  if (qv::input::binds::read_whole(path, text) == qv::input::binds::ReadResult::kUnreadable) return;  // the runner's file stays
  std::vector<std::string> lines = qv::input::binds::split_lines(text);
  // Holds the twelve keys first and then the twelve pad fields. The order shows in a new section,
  // because ini_set_entry puts each added entry behind the last filled line.
  std::vector<std::pair<std::string, std::string>> entries;  // key, whole line
  char line[96];
  for (int b = 0; b < kButtons; ++b) {
    std::snprintf(line, sizeof line, "key.%s = %d", kGenKeyName[b], s.key[p][b]);
    entries.emplace_back(std::string("key.") + kGenKeyName[b], line);
  }
  for (int b = 0; b < kButtons; ++b)
    entries.emplace_back(std::string("pad.") + kGenKeyName[b], std::string("pad.") + kGenKeyName[b] + " = " + pad_field(s.pad[p][b]));
  // The reader matches section names and keys exactly; a commented-out entry
  // is the runner's (or the player's) note and stays a comment.
  const std::string section = "input.p" + std::to_string(p + 1);
  // When the section is missing, the first entry creates it and the other 23 find it. Existing
  // entries are replaced where they stand, and unknown lines in the section are kept.
  for (const auto &e : entries)
    qv::input::binds::ini_set_entry(lines, section, e.first, e.second, qv::input::binds::IniCase::kExact,
                                    qv::input::binds::IniComments::kLeave);
  std::string out;
  for (const std::string &l : lines) out += l + "\n";
  qv::input::binds::write_text_atomic(path, out);
}

void ensure(const char *path) {
  if (!s.loaded) vui_genesis_binds_init(path);
}

bool valid(int player, int button) { return player >= 0 && player < kPlayers && button >= 0 && button < kButtons; }

}  // namespace

extern "C" {

void vui_genesis_binds_init(const char *path) {
  for (int p = 0; p < kPlayers; ++p) player_defaults(p);
  gen_load_ini(path_or_default(path));
  // Set even when no file was read; the defaults then serve as the loaded state.
  s.loaded = true;
}

int vui_genesis_binds_get_key(const char *path, int player, int button) {
  ensure(path);
  return valid(player, button) ? s.key[player][button] : 0;
}

int vui_genesis_binds_get_pad(const char *path, int player, int button, int *out_kind, int *out_code, int *out_sign) {
  ensure(path);
  // An invalid player or button yields the "none" bind, so every out pointer that is not null gets
  // a value in any case.
  const PadBind p = valid(player, button) ? s.pad[player][button] : PadBind{0, 0, 0};
  if (out_kind) *out_kind = p.kind;
  if (out_code) *out_code = p.code;
  if (out_sign) *out_sign = p.sign;
  return p.sign;
}

void vui_genesis_binds_set_key(const char *path, int player, int button, int scancode) {
  // Must come before the change. Otherwise the next accessor would run init and lay defaults and
  // file over the table, and the write below would store zeros for buttons that were not loaded
  // yet.
  ensure(path);
  if (!valid(player, button)) return;
  s.key[player][button] = scancode;
  gen_write_player(path_or_default(path), player);
}

void vui_genesis_binds_set_pad(const char *path, int player, int button, int kind, int code, int direction) {
  ensure(path);
  if (!valid(player, button)) return;
  // The sign is normalised so that it fits the kind: an axis gets -1 for a negative direction and
  // +1 for zero or more, and any other kind gets 0 whatever direction was passed.
  s.pad[player][button] = {kind, code, kind == 2 ? (direction < 0 ? -1 : +1) : 0};
  gen_write_player(path_or_default(path), player);
}

void vui_genesis_binds_reset(const char *path, int player) {
  ensure(path);
  if (player < 0 || player >= kPlayers) return;
  // Restores keys and pad fields of this player together; the other players stay untouched in
  // memory and in the file.
  player_defaults(player);
  gen_write_player(path_or_default(path), player);
}

}  // extern "C"
