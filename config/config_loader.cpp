/*
 * Turns one game.toml into a filled GameConfig. load_game_config fixes the absolute path and the
 * project root, parses the text once, then hands the same parsed root and the same record to one
 * section reader after another. The readers share no other state except the executable's name as
 * written, which read_game hands on for the output stem. Their order matters:
 * read_recompiler_first needs that name, and read_recompiler_lists relies on its check that
 * [recompiler] exists. A refusal leaves as an exception, so the half-filled local record is never
 * returned.
 */
#include "config/config_loader.h"

#include <cstring>
#include <optional>

#include "config/config_internal.h"
#include "config/ps1_exe_parser.h"
#include "config/quality_presets.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;
using namespace config_detail;

constexpr uint32_t kDefaultStackBase = 0x801FFFF0u;
constexpr uint32_t kPageBytes = 4096;
constexpr int kProjectRootDepth = 8;  // the file's folder and 7 ancestors

// A path exists when the file system can tell its type.
bool path_exists(const fs::path &p) {
  // The error_code overload reports failure through ec, so an unreadable path answers false
  // instead of throwing. status follows links, so a link to a missing target counts as absent.
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

fs::path make_absolute(const fs::path &p) {
  if (host_path_is_absolute(p)) return p;
  return fs::absolute(p);
}

// Rounds up to a multiple of 4096: 0x1801 gives 0x2000, while 0x2000 and 0 stay as they are. The
// sum is formed in 64 bits so that adding 4095 cannot wrap before the division.
uint32_t round_up_to_page(uint32_t size) {
  const uint64_t rounded = (uint64_t(size) + kPageBytes - 1) / kPageBytes * kPageBytes;
  return static_cast<uint32_t>(rounded);  // text sizes are at most 8 MiB
}

void read_game(const toml::value &root, GameConfig &cfg, std::string &exe_as_written) {
  const std::string where = cfg.config_path.string();
  const toml::value *game = find_key(root, "game");
  if (!game) game = find_key(root, "program");
  if (!game) fail("{}: missing [game] (or [program]) block", where);
  const toml::value &g = *game;

  cfg.name = toml::find<std::string>(g, "name");
  if (auto v = find_key(g, "id")) cfg.id = str_of(*v);
  if (auto v = find_key(g, "region")) cfg.region = str_of(*v);
  if (auto v = find_key(g, "players")) cfg.players = static_cast<int32_t>(static_cast<uint32_t>(v->as_integer()));
  if (auto v = find_key(g, "exe")) {
    exe_as_written = str_of(*v);
  } else if (auto r = find_key(g, "rom")) {
    exe_as_written = str_of(*r);
  } else {
    fail("{}: [game] missing 'exe' or 'rom' field", where);
  }
  cfg.exe = host_resolve(cfg.project_root, fs::path(exe_as_written));

  const toml::value *load = find_key(g, "load_address");
  const toml::value *entry = find_key(g, "entry_pc");
  const toml::value *text = find_key(g, "text_size");
  const toml::value *stack = find_key(g, "stack_base");

  // The executable is opened only when the file leaves an address to it; an
  // unusable executable simply supplies nothing.
  std::optional<Quorvalen::PS1Executable> header_src;
  if (!load || !entry || !text || !stack) {
    std::string ignored;
    header_src = Quorvalen::PS1ExeParser::parse_file(cfg.exe, ignored);
  }
  // Points into header_src, which therefore has to outlive every use of hdr below. Null means
  // either that all four addresses were given or that the executable could not be read.
  const Quorvalen::PS1ExeHeader *hdr = header_src ? &header_src->header : nullptr;

  if (load) {
    cfg.load_address = parse_hex(str_of(*load), "game.load_address");
  } else if (hdr) {
    cfg.load_address = hdr->load_address;
  } else {
    fail("game.toml: missing 'load_address' in [game] and could not auto-detect from EXE header");
  }
  if (entry) {
    cfg.entry_pc = parse_hex(str_of(*entry), "game.entry_pc");
  } else {
    // Without a header the entry point falls back to the load address, so load_address has to be
    // settled before this step.
    cfg.entry_pc = hdr ? hdr->entry_pc : cfg.load_address;
  }
  if (text) {
    cfg.text_size = parse_hex(str_of(*text), "game.text_size");
  } else if (hdr) {
    // Only the header's size is rounded to whole pages; a text_size written in the file is kept
    // exactly.
    cfg.text_size = round_up_to_page(hdr->text_size);
  } else {
    fail("game.toml: missing 'text_size' in [game] and could not auto-detect from EXE header");
  }
  // The header's stack value is the word at 0x038, after stack_offset, not
  // the stack_base field at 0x030.
  uint32_t header_stack = 0;
  if (hdr) std::memcpy(&header_stack, hdr->reserved_038, sizeof header_stack);
  if (stack) {
    cfg.stack_base = parse_hex(str_of(*stack), "game.stack_base");
  } else if (header_stack != 0) {
    // A zero word in the header counts as "no stack given" and leads to the default below.
    cfg.stack_base = header_stack;
  } else {
    cfg.stack_base = kDefaultStackBase;
  }

  if (auto v = find_key(g, "discs")) {
    // 'discs' wins over 'disc'; a single 'disc' is stored as a list of one, so consumers handle
    // one form. File order is kept.
    for (const toml::value &d : v->as_array()) cfg.discs.push_back(host_resolve(cfg.project_root, fs::path(str_of(d))));
  } else if (auto d = find_key(g, "disc")) {
    cfg.discs.push_back(host_resolve(cfg.project_root, fs::path(str_of(*d))));
  }
  if (auto v = find_key(g, "disc_serials"))
    for (const toml::value &s : v->as_array()) cfg.disc_serials.push_back(str_of(s));
  if (auto v = find_key(g, "disc_crc")) {
    cfg.disc_crc = parse_hex(str_of(*v), "game.disc_crc");
    // A separate flag is needed because 0 is a possible CRC and cannot stand for "not given".
    cfg.has_disc_crc = true;
  }
  if (auto v = find_key(g, "disc_sha1")) cfg.disc_sha1 = qv::platform::lower_ascii(str_of(*v));
}

// Reads the paths, modes and patches of [recompiler]. The table and its 'seeds' key are required;
// the other keys keep a default when absent.
void read_recompiler_first(const toml::value &root, const std::string &exe_as_written, GameConfig &cfg) {
  const std::string where = cfg.config_path.string();
  const toml::value *rec = find_key(root, "recompiler");
  if (!rec) fail("{}: missing [recompiler] block", where);
  const toml::value &r = *rec;
  const fs::path &base = cfg.project_root;

  const toml::value *seeds = find_key(r, "seeds");
  if (!seeds) fail("{}: [recompiler] missing 'seeds' field", where);
  cfg.seeds = host_resolve(base, fs::path(str_of(*seeds)));
  if (auto v = find_key(r, "bios_thunks")) cfg.bios_thunks = host_resolve(base, fs::path(str_of(*v)));
  if (auto v = find_key(r, "bios_config")) cfg.bios_config = host_resolve(base, fs::path(str_of(*v)));
  const toml::value *out_dir = find_key(r, "out_dir");
  cfg.out_dir = host_resolve(base, fs::path(out_dir ? str_of(*out_dir) : std::string("generated")));
  if (auto v = find_key(r, "strict")) cfg.strict = v->as_boolean();
  if (auto v = find_key(r, "discovery")) cfg.discovery = str_of(*v);
  if (cfg.discovery != "whole-image" && cfg.discovery != "reachable")
    fail("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", where);
  if (auto v = find_key(r, "out_stem")) {
    cfg.out_stem = str_of(*v);
  } else {
    // The stem comes from the text as written, not from the resolved path, so a backslash
    // separator works on every host: "iso\GAME.EXE" becomes "GAME.EXE", then "GAME".
    cfg.out_stem = derive_out_stem(last_component(exe_as_written));
  }

  const toml::value *patches = find_key(r, "patch");
  if (!patches) return;
  for (const toml::value &p : patches->as_array()) {
    RecompilerPatch patch;
    patch.id = toml::find<std::string>(p, "id");
    patch.address = parse_hex(toml::find<std::string>(p, "address"), "recompiler.patch.address");
    patch.expected = parse_hex(toml::find<std::string>(p, "expected"), "recompiler.patch.expected");
    patch.replacement = parse_hex(toml::find<std::string>(p, "replacement"), "recompiler.patch.replacement");
    if (auto v = find_key(p, "note")) patch.note = str_of(*v);
    if (patch.id.empty()) fail("recompiler.patch.id must not be empty");
    if (patch.address % 4 != 0)
      fail("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned", where, patch.id, patch.address);
    // Dropping the top three bits makes segment aliases equal: 0x80012340 and 0xA0012340 both
    // become 0x00012340. The stored address keeps its written form; only the comparison uses this
    // one.
    const uint32_t phys = patch.address & 0x1FFFFFFFu;
    // Each new patch is compared with those already accepted, ids before addresses, so an entry
    // repeating both is reported for its id.
    for (const RecompilerPatch &old : cfg.patches)
      if (old.id == patch.id) fail("{}: duplicate [[recompiler.patch]] id '{}'", where, patch.id);
    for (const RecompilerPatch &old : cfg.patches)
      if ((old.address & 0x1FFFFFFFu) == phys)
        fail("{}: duplicate [[recompiler.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one site)",
             where, phys);
    cfg.patches.push_back(std::move(patch));
  }
}

// Runs after read_recompiler_first, which has refused a file without [recompiler]; that is why the
// lookup below uses at() without a test.
void read_recompiler_lists(const toml::value &root, GameConfig &cfg) {
  const toml::value &r = root.as_table().at("recompiler");
  cfg.mod_instruction_sites = optional_hex_list(r, "mod_instruction_sites", "recompiler.mod_instruction_sites");
  // The mask requires bits 23 to 28 and the two lowest bits to be clear: a word-aligned address in
  // the first 8 MiB of its segment. 0x80012340 passes, 0x80012342 fails on alignment and
  // 0x1F801000 on the range.
  for (uint32_t site : cfg.mod_instruction_sites)
    if (site > 0xBFFFFFFFu || (site & 0x1F800003u) != 0) fail("mod instruction site must be aligned main RAM");
  cfg.mod_function_entry_funcs =
      optional_hex_list(r, "mod_function_entry_funcs", "recompiler.mod_function_entry_funcs");
  cfg.hot_funcs = optional_hex_list(r, "hot_funcs", "recompiler.hot_funcs");
  if (auto v = find_key(r, "load_charge_batch")) cfg.load_charge_batch = v->as_boolean();
  cfg.load_charge_batch_funcs = optional_hex_list(r, "load_charge_batch_funcs", "recompiler.load_charge_batch_funcs");
  // hot_funcs must be read before this. A list written as empty is treated like an absent one, and
  // with batching off nothing is copied.
  if (cfg.load_charge_batch && cfg.load_charge_batch_funcs.empty()) cfg.load_charge_batch_funcs = cfg.hot_funcs;
}

// The five address keys form one unit: none leaves the hook off, one to four is refused, and five
// are read.
void read_vsync_query(const toml::value &root, GameConfig &cfg) {
  const toml::value *accel = find_key(root, "load_accel");
  if (!accel) return;
  const toml::value *vq = find_key(*accel, "vsync_query");
  if (!vq) return;
  static const char *const kAddrKeys[] = {"func", "counter_addr", "gpustat_ptr_addr", "timer1_ptr_addr",
                                          "timer1_cache_addr"};
  int present = 0;
  for (const char *k : kAddrKeys) present += vq->contains(k) ? 1 : 0;
  if (present == 0) return;  // the hook is off; the horizon keys mean nothing without it
  if (present != 5)
    fail(
        "{}: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and timer1_cache_addr "
        "must be set together",
        cfg.config_path.string());
  // Entry i receives the value of kAddrKeys[i], so both arrays must keep the same order. The
  // assertion below checks only their lengths; a swapped pair would compile and store addresses in
  // the wrong fields.
  uint32_t *const members[] = {&cfg.vsync_query_func, &cfg.vsync_query_counter_addr,
                               &cfg.vsync_query_gpustat_ptr_addr, &cfg.vsync_query_timer1_ptr_addr,
                               &cfg.vsync_query_timer1_cache_addr};
  static_assert(sizeof kAddrKeys / sizeof *kAddrKeys == 5 && sizeof members / sizeof *members == 5);
  for (size_t i = 0; i < 5; ++i)
    *members[i] = parse_hex(toml::find<std::string>(*vq, kAddrKeys[i]),
                            std::string("load_accel.vsync_query.") + kAddrKeys[i]);
  cfg.vsync_query_event_horizon_sites =
      optional_hex_list(*vq, "event_horizon_sites", "load_accel.vsync_query.event_horizon_sites");
  cfg.vsync_query_event_horizon_extra_sites =
      optional_hex_list(*vq, "event_horizon_extra_sites", "load_accel.vsync_query.event_horizon_extra_sites");
  if (auto v = find_key(*vq, "event_horizon_any")) cfg.vsync_query_event_horizon_any = v->as_boolean();
}

// Writes d only when c is a hex digit; on false the caller's d is untouched.
bool hex_digit(char c, uint32_t &d) {
  if (c >= '0' && c <= '9') d = uint32_t(c - '0');
  else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
  else return false;
  return true;
}

// A fixed set of characters, so the result does not depend on the process locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Scans in one pass: blanks, sign, prefix, digits, blanks. Every way out other than a complete
// number goes through refuse, which quotes the field and the text.
uint32_t parse_hex(const std::string &text, const std::string &field) {
  auto refuse = [&]() -> uint32_t {
    throw std::runtime_error(fmt::format("config field '{}': expected hex string, got '{}' (stoul)", field, text));
  };
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t d;
  // The prefix is skipped only when a digit follows it. For a bare "0x" the 0 is read as a digit,
  // the scan stops at the x, and the text is refused below.
  if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && hex_digit(text[i + 2], d))
    i += 2;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < n && hex_digit(text[i], d); ++i, ++digits) {
    value = value * 16 + d;
    // Testing after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum cannot overflow however long the text is. Leading zeros are harmless:
    // "0000000080010000" is accepted.
    if (value > 0xFFFFFFFFull) return refuse();
  }
  while (i < n && is_blank(text[i])) ++i;
  // No digits covers empty text and a lone sign. Leftover characters cover cases such as "12 34",
  // where the scan stops at the 3.
  if (digits == 0 || i != n) return refuse();
  const uint32_t v = static_cast<uint32_t>(value);
  // Unsigned subtraction wraps by definition: "-1" gives 0xFFFFFFFF and "-0x10" gives 0xFFFFFFF0.
  return negative ? 0u - v : v;
}

// Removes one suffix only, so "a.bin.exe" gives "a.bin". The length test keeps the substr position
// from going below zero on short names.
std::string derive_out_stem(const std::string &name) {
  if (name.size() > 3) {
    const std::string tail = qv::platform::lower_ascii(name.substr(name.size() - 4));
    if (tail == ".bin" || tail == ".exe") return name.substr(0, name.size() - 4);
  }
  return name;
}

// The path is made absolute first, since a bare "game.toml" has no parent folder to start from.
// The licence file is looked for only beside the file, and it wins over any marker higher up.
fs::path find_project_root(const fs::path &file) {
  const fs::path folder = make_absolute(file).parent_path();
  if (path_exists(folder / "licenses" / "quorvalen-LICENSE")) return folder;
  fs::path dir = folder;
  for (int depth = 0; depth < kProjectRootDepth; ++depth) {
    for (const char *marker : {".gitignore", ".git", "CMakeLists.txt"})
      if (path_exists(dir / marker)) return dir;
    fs::path parent = dir.parent_path();
    // At the file system root parent_path returns the same path, which ends the climb before the
    // depth limit.
    if (parent == dir || parent.empty()) break;
    dir = parent;
  }
  return folder;
}

// Returns the fallback as it is, without a range check. A given value is compared as a signed
// 64-bit number before narrowing, so -1 or 32 is refused rather than wrapped.
uint32_t read_site_register(const toml::value &table, const std::string &key, uint32_t fallback,
                            const std::string &config_path) {
  if (!table.contains(key)) return fallback;
  const int64_t v = table.as_table().at(key).as_integer();
  if (v < 0 || v > 31) fail("{}: [[widescreen.cull.aspect_cone.sites]] {} must be in [0, 31]", config_path, key);
  return static_cast<uint32_t>(v);
}

// Refuses 0 as well as negative and oversized values, but only for a key that is present; an
// absent key yields the caller's fallback unchecked.
uint32_t read_positive_u32(const toml::value &table, const std::string &key, uint32_t fallback) {
  if (!table.contains(key)) return fallback;
  const int64_t v = table.as_table().at(key).as_integer();
  if (v < 1 || v > 0xFFFFFFFFll) fail("widescreen.bg2d.{} must be a positive 32-bit integer", key);
  return static_cast<uint32_t>(v);
}

// An absent key and a written "0" give the same result, 0.
uint32_t read_hex_field(const toml::value &table, const std::string &key) {
  if (!table.contains(key)) return 0;
  return parse_hex(str_of(table.as_table().at(key)), "widescreen.bg2d." + key);
}

// The first reader to throw ends the load, so the order of the calls also decides which of several
// faults is reported.
GameConfig load_game_config(const fs::path &path) {
  GameConfig cfg;
  cfg.config_path = make_absolute(path);
  const std::string where = cfg.config_path.string();
  if (!path_exists(cfg.config_path)) fail("game config not found: {}", where);
  cfg.project_root = find_project_root(cfg.config_path);

  toml::value root;
  try {
    // Only syntax errors are reworded here, with the file's path put in front.
    root = parse_toml_file(cfg.config_path);
  } catch (const toml::syntax_error &e) {
    fail("TOML syntax error in {}: {}", where, toml_error_sentence(e));
  }

  // A key the TOML library cannot read (a required one missing, a value of
  // another type) ends the load with the library's own exception and
  // message, which a caller may catch by its type.
  std::string exe_as_written;
  read_game(root, cfg, exe_as_written);
  read_netplay(root, cfg);
  read_recompiler_first(root, exe_as_written, cfg);
  // contains() throws on a value that is not a table, so the is_table test lets this step pass
  // over such a 'video' value.
  if (auto video = find_key(root, "video"); video && video->is_table())
    if (auto v = find_key(*video, "offer_vulkan")) cfg.offer_vulkan = v->as_boolean();
  if (auto shards = find_key(root, "data_shards"))
    cfg.data_shard_funcs = optional_hex_list(*shards, "funcs", "data_shards.funcs");
  read_recompiler_lists(root, cfg);
  read_vsync_query(root, cfg);
  read_widescreen(root, cfg);
  cfg.runtime = parse_runtime_block(root, cfg.project_root);
  cfg.draw_distance_clamps = parse_draw_distance_clamps(root, where);
  cfg.quality_presets = parse_quality_presets(root, cfg.project_root, where);
  cfg.mod_immediate_sites = parse_mod_immediate_sites(root, where);
  return cfg;
}

}  // namespace QuorvalenV4
