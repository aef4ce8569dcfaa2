// input/binds/host_keymap.cpp — [KeyMap] of config.ini, the game's side: the
// chord table of the host's 11 hotkey actions.
#include "input/binds/host_keymap.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include <SDL2/SDL.h>

#include "platform/fs.h"

namespace {

// Builds a table of up to four key chords per action from the [KeyMap] section and answers whether
// a key event or the current key state matches one. host_keymap_load clears the table, parses the
// file and then fills in defaults, in that order, because the defaults go only to actions the file
// left untouched. The match, down and label functions just read the table, which is all zero until
// the first load and so matches nothing.
constexpr unsigned kActions = 11;
constexpr int kMaxChords = 4;
constexpr size_t kLineMax = 511;
constexpr size_t kValueMax = 255;
constexpr int kKeyStates = 512;

// Modifier groups as SDL's modifier word holds them (either side sets its bit).
constexpr unsigned kModShift = 0x0003;
constexpr unsigned kModCtrl = 0x00C0;
constexpr unsigned kModAlt = 0x0300;

struct HostKeyBinding {
  int32_t keycode;   // never 0 once stored
  int32_t scancode;  // 0 when the key name has no scan code
  uint32_t mods;     // union of the groups above
};

struct HostKeyAction {
  HostKeyBinding bindings[kMaxChords];
  int32_t count;
  int32_t unbound;  // the file named the action but no chord survived: no default
};

HostKeyAction s_actions[kActions];

constexpr const char *kActionKey[kActions] = {"Fullscreen", "Turbo",     "VolumeUp",    "VolumeDown",
                                              "DisplayPerf", "Rewind",   "SaveStateMenu", "Scanlines",
                                              "TurboToggle", "CaptureMark", "OpenLauncher"};

struct DefaultChord {
  unsigned action;
  HostKeyBinding binding;
};
// Each row is an action index and {key code, scan code, modifiers}. Repeating an action adds a
// chord, and the first row is the one the label shows. Key codes from 0x40000000 up are SDL's mask
// plus the scan code: 0x40000057 is scan code 87.
constexpr DefaultChord kDefaults[] = {
    {0, {0x0D, 40, kModAlt}},     {0, {0x66, 9, kModCtrl}},  {1, {0x09, 43, 0}},
    {2, {0x40000057, 87, 0}},     {3, {0x40000056, 86, 0}},  {4, {0x66, 9, 0}},
    {5, {0x40000041, 65, 0}},     {6, {0x40000040, 64, 0}},  {7, {0x4000003F, 63, 0}},
    {8, {0x40000042, 66, 0}},     {9, {0x6D, 16, kModCtrl}}, {10, {0x6C, 15, kModCtrl}},
    {10, {0x40000043, 67, 0}},
};

// Widens either side of a modifier to its whole group and drops all other bits. Left Ctrl alone,
// 0x0040, becomes 0x00C0 and so equals a stored Ctrl, while a lock key in the word has no effect.
unsigned normalise(unsigned mods) {
  unsigned out = 0;
  if (mods & kModCtrl) out |= kModCtrl;
  if (mods & kModAlt) out |= kModAlt;
  if (mods & kModShift) out |= kModShift;
  return out;
}

std::string trim_blanks(const std::string &t) {
  const char *ws = "\t\n\r ";
  const size_t b = t.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(ws) - b + 1);
}

bool iequals(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// Removes the prefix from t only when it matches, ignoring case, so that parse_value can peel
// modifiers off one by one.
bool strip_prefix(std::string &t, const char *prefix) {
  const size_t n = std::strlen(prefix);
  if (t.size() < n || strncasecmp(t.c_str(), prefix, n) != 0) return false;
  t.erase(0, n);
  return true;
}

void apply_defaults() {
  for (unsigned i = 0; i < kActions; ++i) {
    HostKeyAction &a = s_actions[i];
    // Both tests are needed: count alone would give an action set to "None" its defaults back.
    if (a.count != 0 || a.unbound) continue;
    for (const DefaultChord &d : kDefaults)
      if (d.action == i && a.count < kMaxChords) a.bindings[a.count++] = d.binding;
  }
}

void parse_value(HostKeyAction &a, const std::string &value) {
  // Starting from nothing means that a second line for the same action replaces the first one's
  // chords instead of adding to them.
  a.count = 0;
  a.unbound = 0;
  const std::string v = value.substr(0, kValueMax);
  size_t start = 0;
  // start may equal the length, which handles an empty value or a trailing comma as one empty
  // piece. After the last piece start is one past the length and the loop ends.
  while (start <= v.size()) {
    size_t comma = v.find(',', start);
    if (comma == std::string::npos) comma = v.size();
    std::string piece = trim_blanks(v.substr(start, comma - start));
    start = comma + 1;
    if (piece.empty() || iequals(piece, "(unbound)") || iequals(piece, "None")) continue;
    unsigned mods = 0;
    // Modifiers may come in any order: "ctrl+shift+F5" leaves "F5" with mods 0x00C3. "Ctrl++"
    // leaves "+", which is no prefix and remains as the key.
    for (;;) {
      if (strip_prefix(piece, "Shift+")) mods |= kModShift;
      else if (strip_prefix(piece, "Ctrl+")) mods |= kModCtrl;
      else if (strip_prefix(piece, "Alt+")) mods |= kModAlt;
      else break;
    }
    piece = trim_blanks(piece);
    if (piece.empty()) continue;
    const SDL_Keycode key = SDL_GetKeyFromName(piece.c_str());
    if (key == SDLK_UNKNOWN) {
      std::fprintf(stderr, "host_keymap: unknown key '%s'\n", piece.c_str());
      continue;
    }
    // A name without a scan code gives 0. Such a chord can still match by key code, but
    // host_keymap_down passes over it.
    const SDL_Scancode sc = SDL_GetScancodeFromName(piece.c_str());
    // Chords beyond the fourth are dropped.
    if (a.count < kMaxChords) a.bindings[a.count++] = {static_cast<int32_t>(key), static_cast<int32_t>(sc), mods};
  }
  // Covers "None", an empty value and a list of nothing but unknown names alike: the action was
  // named, so apply_defaults must leave it alone.
  if (a.count == 0) a.unbound = 1;
}

void read_file(FILE *f) {
  char buf[kLineMax + 1];
  bool inside = false;
  while (std::fgets(buf, sizeof buf, f)) {
    const char *p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    std::string line(p);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find(']');
      // For "[KeyMap]" the bracket is at 7, so six characters from position 1 are compared.
      // Without a closing bracket the rest of the line counts as the name.
      inside = iequals(line.substr(1, close == std::string::npos ? std::string::npos : close - 1), "KeyMap");
      continue;
    }
    if (line.empty() || line[0] == '#' || line[0] == ';' || !inside) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim_blanks(line.substr(0, eq));
    for (unsigned i = 0; i < kActions; ++i) {
      if (!iequals(key, kActionKey[i])) continue;
      parse_value(s_actions[i], trim_blanks(line.substr(eq + 1)));
      break;
    }
  }
}

const char *punctuation_word(char c) {
  switch (c) {
    case '"': case '\'': return "APOS";
    case '+': return "PLUS";
    case ',': case '<': return "COMMA";
    case '-': case '_': return "MINUS";
    case '.': case '>': return "DOT";
    case '/': case '?': return "SLASH";
    case ':': case ';': return "SEMI";
    case '=': return "EQUAL";
    case '[': case '{': return "LBRK";
    case '\\': case '|': return "BSLH";
    case ']': case '}': return "RBRK";
    case '`': case '~': return "GRAVE";
    default: return nullptr;
  }
}

// Writes into a fixed buffer, always leaving room for the terminator.
struct LabelWriter {
  char *buf;
  size_t size;
  size_t pos = 0;
  void put(char c) {
    if (pos + 1 < size) buf[pos++] = c;
  }
  void put(const char *t) {
    while (*t) put(*t++);
  }
  // Needs size to be at least 1, since size - 1 is used as an index; host_keymap_label returns
  // early for 0.
  void finish() { buf[pos < size ? pos : size - 1] = '\0'; }
};

}  // namespace

extern "C" {

void host_keymap_load(const char *config_ini) {
  // Clears the unbound flags along with the counts, so nothing of an earlier configuration blocks
  // the defaults.
  std::memset(s_actions, 0, sizeof s_actions);
  if (config_ini && config_ini[0]) {
    if (FILE *f = qv::platform::open_regular_file(config_ini)) {
      read_file(f);
      std::fclose(f);
    }
  }
  apply_defaults();
}

int host_keymap_match_event(unsigned action, int32_t keycode, int32_t scancode, unsigned mods) {
  if (action >= kActions) return 0;
  const HostKeyAction &a = s_actions[action];
  const unsigned m = normalise(mods);
  for (int i = 0; i < a.count; ++i) {
    const HostKeyBinding &b = a.bindings[i];
    // The test for a positive scan code matters because 0 stands for "none" on both sides:
    // host_keymap_match passes 0, and a chord without a scan code stores 0. Without it those two
    // would match whatever the key.
    const bool candidate = keycode == b.keycode || (scancode > 0 && scancode == b.scancode);
    // Modifiers must be equal, not merely included: Ctrl with F fires action 0 by its default
    // chord, but not action 4, whose chord is F with no modifier.
    if (candidate && normalise(b.mods) == m) return 1;
  }
  return 0;
}

int host_keymap_match(unsigned action, int32_t keycode, unsigned mods) {
  return host_keymap_match_event(action, keycode, 0, mods);
}

int host_keymap_down(unsigned action, const uint8_t *keyboard_state, unsigned mods) {
  if (action >= kActions || !keyboard_state) return 0;
  const HostKeyAction &a = s_actions[action];
  const unsigned m = normalise(mods);
  for (int i = 0; i < a.count; ++i) {
    const HostKeyBinding &b = a.bindings[i];
    // The bounds come first because the scan code indexes the caller's array; they also leave out
    // chords without one.
    if (b.scancode >= 1 && b.scancode < kKeyStates && keyboard_state[b.scancode] && normalise(b.mods) == m) return 1;
  }
  return 0;
}

const char *host_keymap_label(unsigned action, char *buf, size_t size) {
  if (!buf || size == 0) return "";
  buf[0] = '\0';
  if (action >= kActions) return buf;
  const HostKeyAction &a = s_actions[action];
  LabelWriter w{buf, size};
  if (a.count == 0) {
    // Before the first load the rewind and savestate overlays still name
    // their keys.
    if (!a.unbound && action == 5) w.put("F8");
    if (!a.unbound && action == 6) w.put("F7");
    w.finish();
    return buf;
  }
  const HostKeyBinding &b = a.bindings[0];
  if (b.mods & kModCtrl) w.put("Ctrl+");
  if (b.mods & kModAlt) w.put("Alt+");
  if (b.mods & kModShift) w.put("Shift+");
  const char *name = SDL_GetKeyName(b.keycode);
  if (!name || !name[0]) name = "?";
  // Only names of a single character are looked up, so "/" becomes "SLASH" while "Keypad +" is
  // left as it is.
  if (name[1] == '\0')
    if (const char *word = punctuation_word(name[0])) name = word;
  // Letters are raised to capitals, and characters outside space to 'Z' become '?'. A name with
  // multi-byte characters gets one '?' per byte.
  for (const char *p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'a' && c <= 'z') w.put(static_cast<char>(c - 'a' + 'A'));
    else if (c >= 0x20 && c <= 0x5A) w.put(static_cast<char>(c));
    else w.put('?');
  }
  w.finish();
  return buf;
}

}  // extern "C"
