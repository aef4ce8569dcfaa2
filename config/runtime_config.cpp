/*
 * Turns the option block of a TOML document into a RuntimeConfig. parse_runtime_block starts from
 * a default record, walks the sections it knows and hands each key it finds to read_option, which
 * calls the row's own read function or converts the value by the row's type. Range and name checks
 * sit in small helpers that throw, so a fault unwinds the whole parse and the half-filled local
 * record is lost. Sections go in code order and keys in table order, not file order, so where two
 * keys write one member the later row wins.
 */
#include "config/runtime_config.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/option_readers.h"
#include "config/settings_table.h"
#include "diag/log.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"

// Keys must be lower case, because psx_ir_parse folds the letters of its input and not these. The
// codes 1 and -1 are reached by name only; a decimal text starts at 2.
const PsxIrPreset k_psx_ir_presets[kPsxIrPresetCount] = {
    {"native", "Native", 1},  {"720p", "720p", 720}, {"1080p", "1080p", 1080}, {"1440p", "1440p", 1440},
    {"4k", "4K", 2160},       {"5k", "5K", 2880},    {"8k", "8K", 4320},       {"display", "Match display", -1},
};

// Names are tried first, digits second. "1080P" folds to "1080p" and gives 1080; "720" ends before
// the key's final p, matches no name and is then read as a number.
bool psx_ir_parse(const char *text, int *lines) {
  if (!text || !text[0]) return false;
  for (const PsxIrPreset &p : k_psx_ir_presets) {
    size_t i = 0;
    for (; text[i] && p.key[i]; ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != p.key[i]) break;
    }
    // Both strings must end together, so "4" is not taken for "4k"; it falls through to the digits
    // and means 4 lines.
    if (!text[i] && !p.key[i]) {
      *lines = p.lines;
      return true;
    }
  }
  int value = 0;
  size_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after every digit, so a long run of digits cannot overflow: the largest value formed
    // here is 8640 * 10 + 9.
    if (value > kPsxIrMaxLines) return false;
  }
  // Refuses text without a leading digit, text with anything after the digits ("720x"), and the
  // counts 0 and 1.
  if (i == 0 || text[i] != '\0' || value < 2) return false;
  *lines = value;
  return true;
}

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;

template <typename... Args>
[[noreturn]] void fail(fmt::format_string<Args...> f, Args &&...args) {
  throw std::runtime_error(fmt::format(f, std::forward<Args>(args)...));
}
// For text that is already complete: it is not formatted again, so braces in it stay as they are.
[[noreturn]] void fail_text(const std::string &text) { throw std::runtime_error(text); }
// A row's message, with the refused value where it has a "{}".
template <typename V>
[[noreturn]] void refuse(const SettingRow &row, const V &value) {
  // The message comes from the table, so its format string cannot be checked at compile time; one
  // without "{}" leaves the value unused.
  fail_text(fmt::format(fmt::runtime(row.message), value));
}

// The key's value, or null when the table does not hold it. A value that is
// not a table fails here with the TOML library's own error.
const toml::value *find_key(const toml::value &table, const char *key) {
  if (!table.contains(key)) return nullptr;
  return &table.as_table().at(key);
}

const std::string &str_of(const toml::value &v) { return v.as_string().str; }

// Lets 2 and 2.0 mean the same. Any other type reaches as_floating, which throws the library's
// type error.
double number_of(const toml::value &v) {
  if (v.is_integer()) return static_cast<double>(v.as_integer());
  return v.as_floating();
}

// A fraction, clamped to 0..1 (infinities clamp like any number). nan is
// refused: it passes the clamp untouched and has no percentage for the
// launcher and the menu to show.
double fraction(const SettingRow &row, const toml::value &v) {
  const double d = number_of(v);
  if (std::isnan(d)) refuse(row, d);
  return d < 0.0 ? 0.0 : d > 1.0 ? 1.0 : d;
}

// Internal-resolution lines from a preset name, a decimal text or an integer.
int32_t ir_lines(const SettingRow &row, const toml::value &v) {
  if (v.is_string()) {
    const std::string &s = str_of(v);
    int lines = 0;
    // psx_ir_parse stops at the first NUL, so without this test "720p" followed by a NUL and more
    // text would pass as "720p".
    if (s.find('\0') == std::string::npos && psx_ir_parse(s.c_str(), &lines)) return lines;
  } else if (v.is_integer()) {
    const int64_t i = v.as_integer();
    // Compared as 64-bit before the narrowing cast. A float or any other type matches neither
    // branch and ends in the row's message.
    if (i >= 2 && i <= kPsxIrMaxLines) return static_cast<int32_t>(i);
  }
  fail_text(row.message);
}

// Entries are hexadecimal strings, kept in file order; one that is not a string ends the parse.
// The field name is for parse_hex's use in its message.
std::vector<uint32_t> hex_list(const toml::value &v, const std::string &field) {
  std::vector<uint32_t> out;
  for (const toml::value &e : v.as_array()) out.push_back(parse_hex(str_of(e), field));
  return out;
}

// Reads one route into a local record and appends it only after all checks. Both spellings of the
// key, the single table and the array, end here and share rc.warm_cd_routes. Without
// instant_max_per_frame the route keeps its default of 32.
void read_warm_route(const toml::value &route, const std::string &ctx, RuntimeConfig &rc) {
  if (!route.contains("arm_lba") || !route.contains("lbas")) fail_text(ctx + " arm_lba and lbas are required");
  RuntimeConfig::WarmCdRoute r;
  const int64_t arm = route.as_table().at("arm_lba").as_integer();
  if (arm < 0 || arm > INT32_MAX) fail("{} arm_lba out of range: {}", ctx, arm);
  r.arm_lba = static_cast<int32_t>(arm);
  const toml::array &lbas = route.as_table().at("lbas").as_array();
  if (lbas.empty() || lbas.size() > 64) fail_text(ctx + " lbas must contain 1..64 entries");
  for (const toml::value &e : lbas) {
    const int64_t lba = e.as_integer();
    if (lba < 0 || lba > INT32_MAX) fail("{} LBA out of range: {}", ctx, lba);
    r.lbas.push_back(static_cast<int32_t>(lba));
  }
  if (auto v = find_key(route, "instant_max_per_frame")) {
    const int64_t n = v->as_integer();
    if (n < 1 || n > 4096) fail("{} instant_max_per_frame out of range (1..4096): {}", ctx, n);
    r.instant_max_per_frame = static_cast<int32_t>(n);
  }
  // A route is identified by its arm sector together with its first LBA, so two routes may share
  // an arm sector if their lists start differently. front() has an element because empty lists
  // were refused above.
  for (const auto &old : rc.warm_cd_routes)
    if (old.arm_lba == r.arm_lba && old.lbas.front() == r.lbas.front())
      fail("{} duplicates route arm {} / first LBA {}", ctx, r.arm_lba, r.lbas.front());
  rc.warm_cd_routes.push_back(std::move(r));
}

// Accepts a relative path with no ".." component, under either separator and on any host: "C:x"
// and "\x" are refused on every platform. Empty text passes.
void check_persist_dir(const std::string &dir) {
  static const char kField[] = "runtime.overlay_capture_persist_dir";
  if (dir.find('\0') != std::string::npos) fail("{} must not contain a NUL byte", kField);
  const bool rooted = !dir.empty() && (dir[0] == '/' || dir[0] == '\\');
  const bool drive = dir.size() >= 2 && ((dir[0] >= 'A' && dir[0] <= 'Z') || (dir[0] >= 'a' && dir[0] <= 'z')) &&
                     dir[1] == ':';
  if (rooted || drive) fail("{} must be project-relative", kField);
  size_t start = 0;
  // Compares whole components, so "a..b" passes while "a/../b" fails. The loop ends because the
  // last component sets end to the size, which puts start one past it.
  while (start <= dir.size()) {
    size_t end = dir.find_first_of("/\\", start);
    if (end == std::string::npos) end = dir.size();
    if (dir.compare(start, end - start, "..") == 0) fail("{} must stay inside the project", kField);
    start = end + 1;
  }
}

// Takes a hexadecimal string or a TOML integer. The range test uses the physical address, but the
// value is stored as written: 0x80010000 is tested as 0x10000, passes, and is kept as 0x80010000.
void region_floor(const toml::value &v, RuntimeConfig &rc) {
  static const char kMsg[] =
      "[runtime] overlay_region_floor out of range (0x10000..0x7FFFFF physical, KSEG0/KSEG1 prefix allowed): ";
  uint32_t value;
  if (v.is_string()) {
    value = parse_hex(str_of(v), "runtime.overlay_region_floor");
  } else {
    const int64_t i = v.as_integer();
    // Tested before the cast, which would otherwise wrap a negative or oversized number into some
    // valid-looking address.
    if (i < 0 || i > 0xFFFFFFFFll) fail("{}{}", kMsg, i);
    value = static_cast<uint32_t>(i);
  }
  // Drops the top three bits, which tell the KSEG0 and KSEG1 mirrors from the plain physical
  // address.
  const uint32_t phys = value & 0x1FFFFFFFu;
  if (phys < 0x10000u || phys > 0x7FFFFFu) fail("{}0x{:08X}", kMsg, value);
  rc.overlay_region_floor = value;
  rc.has_overlay_region_floor = true;
}

uint32_t gate_field(const toml::value &v, const char *key) {
  const int64_t i = v.as_integer();
  if (i < 0 || i > 0xFFFFFFFFll) fail("[timing] guest_cycle_scale_gate: {} must be 0..0xFFFFFFFF", key);
  return static_cast<uint32_t>(i);
}

// addr and value are required, and toml::find throws if one is absent; size and mask keep their
// defaults of 4 and all ones.
GuestCycleScalePredicate read_gate_predicate(const toml::value &t) {
  GuestCycleScalePredicate p;
  p.addr = gate_field(toml::find(t, "addr"), "addr");
  p.value = gate_field(toml::find(t, "value"), "value");
  if (auto v = find_key(t, "size")) p.size = gate_field(*v, "size");
  if (auto v = find_key(t, "mask")) p.mask = gate_field(*v, "mask");
  const bool size_ok = p.size == 1 || p.size == 2 || p.size == 4;
  // size_ok must come first: with size 0 it ends the test before the modulo could divide by zero.
  // The mask demands that bits 23 to 28 be clear and ignores the top three, so 0x80010000 passes
  // and 0x00800000 does not.
  if (!size_ok || p.addr % p.size != 0 || (p.addr & 0x1F800000u) != 0)
    fail_text("[timing] guest_cycle_scale_gate: addr must be an aligned main-RAM address and size 1, 2 or 4");
  return p;
}

// ---- Keys that need more than a row's rule ------------------------------------

int32_t analog_mode(bool on) { return on ? kPadModeAnalog : kPadModeDigital; }

// The values of the rows' types that check what is written; each throws
// with the row's message.

// Checked as written (64-bit) before narrowing; zero_allowed lets 0 stand
// outside the range.
double bounded_integer(const SettingRow &row, const toml::value &v, bool zero_allowed) {
  const int64_t i = v.as_integer();
  if (!(zero_allowed && i == 0) && (i < row.lo || i > row.hi)) refuse(row, i);
  return static_cast<double>(i);
}

// The low 32 bits of the integer, into a signed or unsigned field.
void set_low_bits(const SettingRef &ref, const toml::value &v) {
  // Keeps the bit pattern and never refuses an integer: -1 and 0xFFFFFFFF both store all ones,
  // read back as -1 from a signed field.
  const uint32_t low = static_cast<uint32_t>(v.as_integer());
  if (auto u = std::get_if<uint32_t *>(&ref)) **u = low;
  else *std::get<int32_t *>(ref) = static_cast<int32_t>(low);
}

// A choice by name: the first of the row's choices with it.
double choice_code(const SettingRow &row, const toml::value &v) {
  // Names match exactly, letter case included. A 32-bit code fits a double without loss.
  const std::string &s = str_of(v);
  for (const SettingChoice &c : row.choices)
    if (s == c.name) return c.code;
  refuse(row, s);
}

// A factor of 1 to 4 kept in thousandths.
int32_t thousandths(const SettingRow &row, const toml::value &v) {
  const double d = number_of(v);
  // Written as a negated range so that nan, which fails every comparison, is refused too. 2.25
  // becomes 2250.5 and is cut to 2250; the added half rounds to the nearest thousandth.
  if (!(d >= 1.0 && d <= 4.0)) refuse(row, d);
  return static_cast<int32_t>(d * 1000.0 + 0.5);
}

// "W:H" into the row's two fields.
void set_aspect_ratio(const SettingRow &row, const toml::value &v, RuntimeConfig &rc) {
  const std::string &s = str_of(v);
  int32_t w = 0, h = 0;
  // Both fields are written after the whole text has passed, so a refused ratio changes neither.
  if (!parse_aspect_ratio(s, w, h)) refuse(row, s);
  set_setting_number(row.game.value(rc), w);
  set_setting_number(row.game.second(rc), h);
}

// One present key by its row's type; throws with the row's message.
void read_option(const SettingRow &row, const OptionRead &in, RuntimeConfig &rc) {
  // A row with its own read function leaves everything to it, including any presence flag; the
  // code below is not run for it.
  if (row.game.read) {
    row.game.read(in, rc);
    return;
  }
  const toml::value &v = in.value;
  const SettingRef ref = row.game.value(rc);
  switch (row.type) {
    case SettingType::Boolean: set_setting_number(ref, v.as_boolean()); break;
    // game.toml holds a switch: false the first code, true the second; any
    // other type is the library's error.
    case SettingType::Factor: set_setting_number(ref, row.choices[v.as_boolean() ? 1 : 0].code); break;
    case SettingType::Integer:
    case SettingType::SharedDeadzone: set_setting_number(ref, bounded_integer(row, v, false)); break;
    case SettingType::ZeroOr: set_setting_number(ref, bounded_integer(row, v, true)); break;
    case SettingType::LowBits: set_low_bits(ref, v); break;
    case SettingType::Choice: set_setting_number(ref, choice_code(row, v)); break;
    case SettingType::Text: set_setting_text(ref, str_of(v)); break;
    // An empty command counts as not given, so the flag follows the text and the case returns
    // before the common line that would set it to true.
    case SettingType::Command:
      set_setting_text(ref, str_of(v));
      *row.game.has(rc) = !str_of(v).empty();
      return;
    case SettingType::TimingMode: set_setting_text(ref, qv::platform::lower_ascii(str_of(v))); break;
    case SettingType::Lines: set_setting_number(ref, ir_lines(row, v)); break;
    case SettingType::Thousandths: set_setting_number(ref, thousandths(row, v)); break;
    // Any number, nan and the infinities included: their readers treat nan
    // as no threshold.
    case SettingType::Number: set_setting_number(ref, number_of(v)); break;
    case SettingType::Fraction: set_setting_number(ref, fraction(row, v)); break;
    case SettingType::AspectRatio: set_aspect_ratio(row, v, rc); break;
    case SettingType::AnalogFlag: set_setting_number(ref, analog_mode(v.as_boolean())); break;
    // An unknown name falls back to analog instead of failing; only "hybrid" throws.
    case SettingType::PadMode: set_setting_number(ref, pad_mode_from_string(str_of(v), kPadModeAnalog)); break;
    // Kinds only settings.toml holds.
    case SettingType::OneOf:
    case SettingType::Snapped:
    case SettingType::AtLeastOne:
    case SettingType::Name:
    case SettingType::Path:
    case SettingType::Fullscreen:
    case SettingType::Custom: return;
  }
  // Reached after the value was accepted. Rows without a presence flag leave the pointer null.
  if (row.game.has) *row.game.has(rc) = true;
}

}  // namespace

// ---- Keys that need more than a row's type ------------------------------------

void read_languages(const OptionRead &in, RuntimeConfig &rc) {
  // More lenient than its neighbours: a value that is not an array, an entry without a code and an
  // entry with an empty code are skipped without a message. A code or label that is not a string
  // still throws.
  if (!in.value.is_array()) return;
  for (const toml::value &e : in.value.as_array()) {
    if (!e.contains("code")) continue;
    RuntimeConfig::LanguageOption opt;
    opt.code = str_of(e.as_table().at("code"));
    opt.label = e.contains("label") ? str_of(e.as_table().at("label")) : opt.code;
    if (!opt.code.empty()) rc.languages.push_back(std::move(opt));
  }
}

void read_controller_kind(const OptionRead &in, RuntimeConfig &rc) {
  // Stored in lower case, so "DualShock" is accepted and later comparisons need only the
  // lower-case form.
  rc.controller = qv::platform::lower_ascii(str_of(in.value));
  if (rc.controller != "digital" && rc.controller != "dualshock")
    fail("[runtime] controller must be 'digital' or 'dualshock', got '{}'", rc.controller);
  rc.has_controller = true;
}

void read_memcard_dir(const OptionRead &in, RuntimeConfig &rc) {
  rc.memcard_dir = host_resolve(in.root, fs::path(str_of(in.value)));
  rc.has_memcard_dir = true;
}

// Feeds the same list as the array form, so a route given in both is caught as a duplicate.
void read_old_warm_route(const OptionRead &in, RuntimeConfig &rc) {
  psx_log(QV_LOG "warning: [runtime.warm_cd_route] is deprecated; use [[runtime.warm_cd_routes]]\n");
  read_warm_route(in.value, "[runtime.warm_cd_route]", rc);
}

// The limit of 16 counts the array alone. Entry numbers in messages start at 0.
void read_warm_routes(const OptionRead &in, RuntimeConfig &rc) {
  const toml::value &v = in.value;
  if (!v.is_array() || v.as_array().empty() || v.as_array().size() > 16)
    fail_text("[[runtime.warm_cd_routes]] must contain 1..16 routes");
  const toml::array &routes = v.as_array();
  for (size_t i = 0; i < routes.size(); ++i) {
    if (!routes[i].is_table()) fail_text("[[runtime.warm_cd_routes]] entries must be tables");
    read_warm_route(routes[i], fmt::format("[[runtime.warm_cd_routes]] entry {}", i), rc);
  }
}

void read_persist_dir(const OptionRead &in, RuntimeConfig &rc) {
  rc.overlay_capture_persist_dir = str_of(in.value);
  check_persist_dir(rc.overlay_capture_persist_dir);
}

void read_counter_sites(const OptionRead &in, RuntimeConfig &rc) {
  rc.idle_skip_store_counter_sites = hex_list(in.value, "runtime.idle_skip_store_counter_sites");
}

void read_region_floor(const OptionRead &in, RuntimeConfig &rc) { region_floor(in.value, rc); }

void read_native_block(const OptionRead &in, RuntimeConfig &rc) {
  rc.overlay_native_block = hex_list(in.value, "runtime.overlay_native_block");
}

// A single table is shorthand for a list of one. An empty array is accepted and adds no predicate.
void read_gate(const OptionRead &in, RuntimeConfig &rc) {
  if (in.value.is_table()) {
    rc.guest_cycle_scale_gate.push_back(read_gate_predicate(in.value));
    return;
  }
  const toml::array &preds = in.value.as_array();
  if (preds.size() > 8) fail_text("[timing] guest_cycle_scale_gate: at most 8 predicates");
  for (const toml::value &p : preds) rc.guest_cycle_scale_gate.push_back(read_gate_predicate(p));
}

void read_bloom(const OptionRead &in, RuntimeConfig &rc) {
  const double d = number_of(in.value);
  // The negated range refuses nan as well as numbers outside it.
  if (!(d >= 0.0 && d <= 2.0)) fail("[video] bloom out of range (0.0..2.0): {}", d);
  rc.bloom = static_cast<float>(d);
}

void read_post_shader(const OptionRead &in, RuntimeConfig &rc) {
  const std::string &s = str_of(in.value);
  // Empty text leaves the path empty, meaning no shader, rather than resolving it against the
  // project root.
  if (!s.empty()) rc.post_shader = host_resolve(in.root, fs::path(s));
}

// One switch sets both pads. It writes the same members as read_default_mode, so if both keys are
// present the row visited later decides.
void read_default_analog(const OptionRead &in, RuntimeConfig &rc) {
  rc.p1_pad_mode = rc.p2_pad_mode = analog_mode(in.value.as_boolean());
  rc.has_pad_modes = true;
}

void read_default_mode(const OptionRead &in, RuntimeConfig &rc) {
  rc.p1_pad_mode = rc.p2_pad_mode = pad_mode_from_string(str_of(in.value), kPadModeAnalog);
  rc.has_pad_modes = true;
}

// The action name must match exactly, letter case included.
void read_direct_shortcut(const OptionRead &in, RuntimeConfig &rc) {
  rc.direct_shortcut = str_of(in.value);
  const std::string &s = rc.direct_shortcut;
  if (s != "rewind" && s != "save_state_menu" && s != "fast_forward" && s != "fast_forward_toggle")
    fail(
        "[controller] direct_shortcut must be rewind, save_state_menu, fast_forward or fast_forward_toggle, got "
        "'{}'",
        s);
  // The button is looked up in the whole section because the two keys are only valid as a pair. An
  // action without a button is refused.
  const toml::value *button = find_key(in.section, "direct_shortcut_button");
  if (!button) fail_text("[controller] direct_shortcut needs direct_shortcut_button");
  rc.direct_shortcut_button = str_of(*button);
}

// Absent sections and keys leave the defaults in place. Keys that have no row are never looked at,
// so they raise no error.
RuntimeConfig parse_runtime_block(const toml::value &table, const fs::path &project_root) {
  RuntimeConfig rc;
  for (const char *name : {"localization", "runtime", "tondrel_timing", "timing", "video", "audio", "controller"}) {
    const toml::value *t = find_key(table, name);
    if (!t) continue;
    // The section's presence alone sets this, even when it is empty.
    if (std::strcmp(name, "tondrel_timing") == 0) rc.tondrel_timing_present = true;
    for (const SettingRow *row : game_toml_rows(name))
      if (const toml::value *v = find_key(*t, row->game.key)) read_option(*row, {*v, *t, project_root}, rc);
  }
  return rc;
}

double toml_number(const toml::value &table, const std::string &key) { return number_of(toml::find(table, key)); }

// A colon at either end is refused at once. A second colon lands in the height part and fails the
// number test there.
bool parse_aspect_ratio(const std::string &text, int32_t &width, int32_t &height) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  auto whole_number = [](const std::string &part, long long &out) {
    // strtoll reports overflow through errno but does not clear it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    out = std::strtoll(part.c_str(), &end, 10);
    // The conversion must consume the whole part, which refuses "9x" and an embedded NUL.
    return errno == 0 && end != part.c_str() && end == part.c_str() + part.size();
  };
  long long w = 0, h = 0;
  if (!whole_number(text.substr(0, colon), w) || !whole_number(text.substr(colon + 1), h)) return false;
  if (w < 1 || w > 99 || h < 1 || h > 99) return false;
  // Cross-multiplied to stay in integers. 16:9 gives 48 against 36 and 288 against 144 and passes;
  // 5:4 gives 15 against 16 and is too narrow; 32:9 gives 288 on both sides and is just allowed.
  if (w * 3 < h * 4 || h * 32 < w * 9) return false;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
  return true;
}

// The fallback lets each caller decide what an unknown name means. "hybrid" is singled out so that
// it does not silently become the fallback.
int32_t pad_mode_from_string(const std::string &text, int32_t fallback) {
  const std::string s = qv::platform::lower_ascii(text);
  if (s == "analog") return kPadModeAnalog;
  if (s == "digital") return kPadModeDigital;
  if (s == "hybrid")
    throw std::runtime_error(
        "[controller] pad mode \"hybrid\" is not selectable. Hybrid is a game-owned mod policy, not a game.toml "
        "value. Use \"analog\" or \"digital\" here.");
  return fallback;
}

}  // namespace QuorvalenV4
