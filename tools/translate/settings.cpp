// tools/translate/settings.cpp — readers of game.toml's [recompiler], of
// BIOS profiles and of seed files, with the messages of the configuration
// loader.
#include "tools/translate/settings.h"

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <toml.hpp>

#include "config/config_loader.h"
#include "config/toml_text.h"

namespace qv::translate {

namespace fs = std::filesystem;

namespace {

// Both filesystem helpers use the error_code overloads, so a bad path cannot throw here. If the
// absolute form can't be computed, the path is used as given.
fs::path absolute_path(const std::string &p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? fs::path(p) : a.lexically_normal();
}

// An error while looking, such as a folder that may not be entered, counts as "does not exist".
bool path_exists(const fs::path &p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// The folder against which a configuration file's relative paths resolve.
fs::path find_project_root(const fs::path &file) {
  // The search starts in the file's own folder and climbs. The licence file is tested in that
  // first folder alone, the other markers on each level.
  fs::path d = file.parent_path();
  const fs::path fallback = d;
  if (path_exists(d / "licenses" / "quorvalen-LICENSE")) return d;
  // At most eight levels are tested, the file's own folder being the first. With
  // /work/game/cfg/game.toml and a CMakeLists.txt in /work/game, cfg has no marker, so the result
  // is /work/game. If no level has a marker, the file's own folder is returned, not the last one
  // reached.
  for (int i = 0; i < 8; ++i) {
    for (const char *m : {".gitignore", ".git", "CMakeLists.txt"})
      if (path_exists(d / m)) return d;
    fs::path parent = d.parent_path();
    // The parent of a filesystem root is the root itself, so this ends the climb there.
    if (parent == d) break;
    d = parent;
  }
  return fallback;
}

// An absolute path ignores the root. The normalising is purely textual: root /work/game with
// "../seeds/a.txt" gives /work/seeds/a.txt, whether or not that file exists, and symbolic links
// are not followed.
std::string resolve(const fs::path &root, const std::string &p) {
  fs::path q(p);
  return (q.is_absolute() ? q : root / q).lexically_normal().string();
}

// A folder or device given as a file is refused before anything reads it
// (a folder read as TOML runs out of memory, one read by lines throws).
void require_regular_file(const fs::path &path, const char *what) {
  // status() follows symbolic links, so a link to a regular file passes. When the query itself
  // fails for a reason other than absence, the type is neither regular nor not_found, and the last
  // message is the one thrown.
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (st.type() == fs::file_type::regular) return;
  if (st.type() == fs::file_type::not_found) throw TranslateError(fmt::format("{} not found: {}", what, path.string()));
  if (st.type() == fs::file_type::directory)
    throw TranslateError(fmt::format("{} is a folder, not a file: {}", what, path.string()));
  throw TranslateError(fmt::format("{} is not a regular file: {}", what, path.string()));
}

toml::value parse_toml(const fs::path &path, const char *what) {
  // This stands outside the try block so that its message, which already names the path, is not
  // wrapped in a second one.
  require_regular_file(path, what);
  // The syntax error has to be caught before std::exception, its base class; the other way round
  // the general handler would take it and the shorter sentence would be lost.
  try {
    return QuorvalenV4::parse_toml_file(path);
  } catch (const toml::syntax_error &e) {
    throw TranslateError(fmt::format("TOML syntax error in {}: {}", path.string(), QuorvalenV4::toml_error_sentence(e)));
  } catch (const std::exception &e) {
    throw TranslateError(fmt::format("{}: {}", path.string(), e.what()));
  }
}

// The fallback covers an absent key only. A key that is present with the wrong type makes
// toml::get throw, and the readers turn that into a TranslateError naming the file.
template <typename T>
T get_or(const toml::value &t, const char *key, T fallback) {
  if (!t.contains(key)) return fallback;
  return toml::get<T>(t.at(key));
}

// The elements must be TOML strings such as "80012340"; a bare integer throws. An absent key gives
// an empty list, and the order and any duplicates of the file are kept.
std::vector<uint32_t> hex_list(const toml::value &t, const char *key, const std::string &field) {
  std::vector<uint32_t> out;
  if (!t.contains(key)) return out;
  for (const toml::value &v : toml::get<std::vector<toml::value>>(t.at(key)))
    out.push_back(parse_hex(toml::get<std::string>(v), field));
  return out;
}

// Unlike hex_list, this requires the key: toml::find throws when it is missing. Optional keys are
// therefore tested with contains() before the call.
uint32_t hex_key(const toml::value &t, const char *key, const std::string &field) {
  return parse_hex(toml::find<std::string>(t, key), field);
}

}  // namespace

// Base 16 accepts the digits with or without a 0x prefix. Each conversion failure, whether for
// text without digits or for a value that is too large, ends in the same sentence with the field's
// name and the text.
uint32_t parse_hex(const std::string &text, const std::string &field) {
  try {
    size_t used = 0;
    const unsigned long long v = std::stoull(text, &used, 16);
    // stoull accepts a minus sign and wraps the value in 64 bits, so "-4" arrives as
    // 0xFFFFFFFFFFFFFFFC. The sign has to be found in the text, after the white space stoull
    // skips, to tell such a value from one that is too large.
    const bool negative = text.find_first_not_of(" \t\n\r\f\v") != std::string::npos &&
                          text[text.find_first_not_of(" \t\n\r\f\v")] == '-';
    // A negative text is let through and cut to 32 bits, "-4" becoming 0xFFFFFFFC, while
    // "100000000" is refused. The exception is caught just below and only leads to the common
    // message.
    if (!negative && v > 0xFFFFFFFFull) throw std::out_of_range("stoul");
    return static_cast<uint32_t>(v);
  } catch (const std::exception &) {
    throw TranslateError(fmt::format("config field '{}': expected hex string, got '{}' (stoul)", field, text));
  }
}

std::string derive_out_stem(const std::string &name) {
  // The length test keeps size() - 4 from wrapping below zero. "GAME.EXE" gives "GAME", "GAME.01"
  // stays whole, and a name that is just ".bin" gives an empty stem.
  if (name.size() > 3) {
    std::string tail = name.substr(name.size() - 4);
    // tolower is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (tail == ".bin" || tail == ".exe") return name.substr(0, name.size() - 4);
  }
  return name;
}

// The file is parsed and its project root found before the try block; inside it, errors of the
// TOML library get the path put in front. Relative paths resolve against the project root, not
// against the current folder.
RecompilerSettings read_game_recompiler(const std::string &game_toml) {
  const fs::path path = absolute_path(game_toml);
  const std::string cp = path.string();
  const toml::value root = parse_toml(path, "game config");
  const fs::path project = find_project_root(path);
  RecompilerSettings s;
  try {
    if (!root.contains("recompiler") || !root.at("recompiler").is_table())
      throw TranslateError(fmt::format("{}: missing [recompiler] block", cp));
    const toml::value &rc = root.at("recompiler");
    if (!rc.contains("seeds")) throw TranslateError(fmt::format("{}: [recompiler] missing 'seeds' field", cp));
    s.seeds = resolve(project, toml::find<std::string>(rc, "seeds"));
    s.out_dir = resolve(project, get_or<std::string>(rc, "out_dir", "generated"));
    s.strict = get_or<bool>(rc, "strict", true);
    // The spelling has to be checked here, because parse_discovery takes everything but
    // "reachable" as whole-image, and a misspelt value would silently select that.
    s.discovery = get_or<std::string>(rc, "discovery", "whole-image");
    if (s.discovery != "whole-image" && s.discovery != "reachable")
      throw TranslateError(fmt::format("{}: [recompiler].discovery must be 'whole-image' or 'reachable'", cp));
    // An explicit stem is taken as it stands, without cutting an extension. Otherwise it comes
    // from the program's file name, with [game] preferred to [program] and 'exe' to 'rom'. With
    // neither present the stem stays empty, and build_game falls back on the name of the
    // executable it was given.
    if (rc.contains("out_stem")) {
      s.out_stem = toml::find<std::string>(rc, "out_stem");
    } else {
      const toml::value *game = root.contains("game") ? &root.at("game")
                                : root.contains("program") ? &root.at("program") : nullptr;
      std::string exe;
      if (game && game->contains("exe")) exe = toml::find<std::string>(*game, "exe");
      else if (game && game->contains("rom")) exe = toml::find<std::string>(*game, "rom");
      s.out_stem = derive_out_stem(fs::path(exe).filename().string());
    }
    if (rc.contains("patch")) {
      for (const toml::value &t : toml::get<std::vector<toml::value>>(rc.at("patch"))) {
        RecompilerPatchSetting p;
        p.id = toml::find<std::string>(t, "id");
        p.address = hex_key(t, "address", "recompiler.patch.address");
        p.expected = hex_key(t, "expected", "recompiler.patch.expected");
        p.replacement = hex_key(t, "replacement", "recompiler.patch.replacement");
        if (p.id.empty()) throw TranslateError("recompiler.patch.id must not be empty");
        // MIPS instructions are four bytes long and aligned, so a patch replaces one whole word.
        if (p.address % 4)
          throw TranslateError(fmt::format("{}: recompiler patch '{}' address 0x{:08X} is not instruction-aligned",
                                           cp, p.id, p.address));
        for (const RecompilerPatchSetting &q : s.patches)
          if (q.id == p.id) throw TranslateError(fmt::format("{}: duplicate [[recompiler.patch]] id '{}'", cp, p.id));
        // The top three address bits only select the segment. 0x80010000 and 0xA0010000 both
        // reduce to 0x00010000, so they would be two patches of the same word.
        for (const RecompilerPatchSetting &q : s.patches)
          if ((q.address & 0x1FFFFFFFu) == (p.address & 0x1FFFFFFFu))
            throw TranslateError(fmt::format(
                "{}: duplicate [[recompiler.patch]] physical address 0x{:08X} (KUSEG/KSEG aliases are one site)", cp,
                p.address & 0x1FFFFFFFu));
        // The patch is added after the checks, so it is compared with earlier entries and not with
        // itself. Its address keeps its segment bits, since apply_recompiler_patches subtracts the
        // text's run base from it.
        s.patches.push_back(p);
      }
    }
    s.mod_instruction_sites = hex_list(rc, "mod_instruction_sites", "recompiler.mod_instruction_sites");
    // The mask covers bits 0-1, which are zero in an aligned address, and bits 23-28, which are
    // zero below 8 MiB. So 0x80012340 passes, while 0x80012342 and 0x80800000 are refused. The
    // first test refuses addresses from 0xC0000000 up, which the mask does not look at.
    for (uint32_t a : s.mod_instruction_sites)
      if (a > 0xBFFFFFFFu || (a & 0x1F800003u) != 0)
        throw TranslateError("mod instruction site must be aligned main RAM");
    s.mod_function_entry_funcs = hex_list(rc, "mod_function_entry_funcs", "recompiler.mod_function_entry_funcs");
  } catch (const TranslateError &) {
    // Messages made by the readers pass unchanged; the next handler is for the TOML library's
    // errors, such as a missing key or a wrong type.
    throw;
  } catch (const std::exception &e) {
    throw TranslateError(fmt::format("{}: {}", cp, e.what()));
  }
  return s;
}

std::multimap<uint32_t, ImmediateSite> read_game_immediate_sites(const std::string &game_toml) {
  const fs::path path = absolute_path(game_toml);
  const toml::value root = parse_toml(path, "game config");
  std::vector<QuorvalenV4::ModImmediateSite> sites;
  try {
    sites = QuorvalenV4::parse_mod_immediate_sites(root, path.string());
  } catch (const std::exception &e) {
    throw TranslateError(e.what());
  }
  // A multimap, because one address may carry several sites with different expected words:
  // check_immediate_sites accepts the address when any of them matches the instruction. The keys
  // are physical, and that check puts the text's segment bits back.
  std::multimap<uint32_t, ImmediateSite> out;
  for (const QuorvalenV4::ModImmediateSite &s : sites)
    out.emplace(s.address & 0x1FFFFFFFu, ImmediateSite{s.expected, s.group, s.values});
  return out;
}

WsSites read_game_widescreen_sites(const std::string &game_toml) {
  const fs::path path = absolute_path(game_toml);
  WsSites ws;
  // A plain parse decides first. Without the table the function returns before load_game_config
  // runs, so errors only that loader would report do not stop the translation here.
  if (!parse_toml(path, "game config").contains("widescreen")) return ws;
  QuorvalenV4::GameConfig cfg;
  try {
    cfg = QuorvalenV4::load_game_config(path);
  } catch (const std::exception &e) {
    throw TranslateError(e.what());
  }
  // Stores physical addresses, so aliases of one site fall together in the set.
  // check_widescreen_sites later adds the segment bits of the text.
  auto physical = [](const std::vector<uint32_t> &list, std::set<uint32_t> &out) {
    for (uint32_t a : list) out.insert(a & 0x1FFFFFFFu);
  };
  physical(cfg.ws_cull_slti_sites, ws.slti);
  physical(cfg.ws_cull_screen_x_sites, ws.screen_x);
  physical(cfg.ws_cull_negsub_sites, ws.negsub);
  physical(cfg.ws_backdrop_x_sites, ws.backdrop_x);
  // The two lists are parallel: the k-th address belongs to the k-th register, and the shorter
  // list sets the end. If an address occurs twice, the later register replaces the earlier one.
  for (const QuorvalenV4::WidescreenSxyCullSite &s : cfg.ws_cull_sxy)
    for (size_t k = 0; k < s.fold_addresses.size() && k < s.vertex_regs.size(); ++k)
      ws.sxy_fold[s.fold_addresses[k] & 0x1FFFFFFFu] = s.vertex_regs[k];
  // The kinds and records the engine decides for translated code.
  auto engine = [&ws](uint32_t address, const char *list, std::vector<Op> ops, uint32_t expected = 0) {
    // Each site is stored twice: the record with its list name and accepted instructions serves
    // the check and its messages, the set holds the bare address. The ops are a copy made for this
    // call, so moving them leaves the table below intact.
    ws.engine_sites.push_back({address & 0x1FFFFFFFu, list, std::move(ops), expected});
    ws.engine.insert(address & 0x1FFFFFFFu);
  };
  // The rows refer to the vectors in cfg, which must outlive the table. Each row needs at least
  // one operation: check_widescreen_sites reads an empty list as "compare the whole word with
  // expected", which would be 0 for these rows.
  const struct {
    const std::vector<uint32_t> &addresses;
    const char *list;
    std::vector<Op> ops;
  } kLists[] = {
      {cfg.ws_cull_bias_sites, "bias", {Op::Addi, Op::Addiu}},
      {cfg.ws_cull_bias_lower_sites, "bias-lower", {Op::Addi, Op::Addiu}},
      {cfg.ws_cull_range_sites, "range", {Op::Sltiu}},
      {cfg.ws_cull_slti_lower_sites, "slti-lower", {Op::Slti}},
      {cfg.ws_cull_vxrange_sites, "vxrange", {Op::Sltiu}},
      {cfg.ws_cull_depth_sites, "depth", {Op::Slti, Op::Sltiu}},
      {cfg.ws_cull_plane_nx_sites, "plane-nx", {Op::Lw}},
      {cfg.ws_cull_xclip_load_sites, "x-clip", {Op::Lw}},
      {cfg.ws_cull_bltz_sites, "bltz", {Op::Bltz}},
      {cfg.ws_cull_bgez_sites, "bgez", {Op::Bgez}},
      {cfg.ws_cull_branch_keep_sites, "branch-keep", {Op::Beq, Op::Bne, Op::Blez, Op::Bgtz, Op::Bltz, Op::Bgez}},
      {cfg.ws_cull_clip_edge_x_load_sites, "clip-edge", {Op::Lw, Op::Lhu}},
      {cfg.local_viewport_width_sites, "local viewport width", {Op::Lw}},
  };
  for (const auto &l : kLists)
    for (uint32_t a : l.addresses) engine(a, l.list, l.ops);
  // These records name the exact instruction word, so they pass no operations and the check
  // compares the complete word.
  for (const auto &s : cfg.ws_cull_keep) engine(s.address, "keep", {}, s.expected);
  for (const auto &s : cfg.ws_cull_masked_reject) engine(s.address, "masked-reject", {}, s.expected);
  for (const auto &s : cfg.ws_cull_scale) engine(s.address, "scale", {}, s.expected);
  for (const auto &s : cfg.ws_signed_x_bound) engine(s.address, "signed x-bound", {}, s.expected);
  for (const auto &s : cfg.ws_cull_angle) engine(s.address, "angle", {}, s.expected);
  for (const auto &s : cfg.ws_aspect_cone_sites) engine(s.address, "aspect cone", {}, s.expected);
  return ws;
}

namespace {

// [program] (or [game]): the image, where it loads and where it starts.
void read_profile_program(const toml::value &root, const fs::path &project, const std::string &cp, BiosProfile &b,
                          std::string &image) {
  // A profile prefers [program] to [game] and 'rom' to 'exe', the reverse of the order in
  // read_game_recompiler.
  const toml::value *prog = root.contains("program") ? &root.at("program")
                            : root.contains("game")  ? &root.at("game") : nullptr;
  if (!prog) throw TranslateError(fmt::format("{}: missing [program] (or [game]) block", cp));
  b.name = toml::find<std::string>(*prog, "name");
  b.id = get_or<std::string>(*prog, "id", "");
  // image keeps the name as written, because the caller derives the output stem from it; the
  // resolved path goes into the profile.
  if (prog->contains("rom")) image = toml::find<std::string>(*prog, "rom");
  else if (prog->contains("exe")) image = toml::find<std::string>(*prog, "exe");
  else throw TranslateError(fmt::format("{}: [program] missing 'rom' or 'exe' field", cp));
  b.image_path = resolve(project, image);
  b.load_address = hex_key(*prog, "load_address", "program.load_address");
  // Without an entry_pc the program starts at its load address. load_address and text_size have no
  // default.
  b.entry_pc = prog->contains("entry_pc") ? hex_key(*prog, "entry_pc", "program.entry_pc") : b.load_address;
  b.text_size = hex_key(*prog, "text_size", "program.text_size");
  if (prog->contains("image")) b.redistributable = get_or<bool>(prog->at("image"), "redistributable", false);
}

// [recompiler]'s vector tables and aliases.
void read_profile_vectors(const toml::value &rc, BiosProfile &b) {
  if (rc.contains("bios_vectors"))
    for (const toml::value &t : toml::get<std::vector<toml::value>>(rc.at("bios_vectors"))) {
      // The addresses are hex strings, but index_reg and table_count are TOML integers.
      // add_slots_and_seeds later reads table_count words from the ROM table and makes each
      // non-zero one a seed.
      BiosVectorTable v;
      v.ram_addr = hex_key(t, "ram_addr", "bios_vectors.ram_addr");
      v.index_reg = static_cast<uint32_t>(toml::find<int64_t>(t, "index_reg"));
      v.table_rom_addr = hex_key(t, "table_rom_addr", "bios_vectors.table_rom_addr");
      v.table_count = static_cast<uint32_t>(toml::find<int64_t>(t, "table_count"));
      if (t.contains("table_ram_addr")) v.table_ram_addr = hex_key(t, "table_ram_addr", "bios_vectors.table_ram_addr");
      b.vectors.push_back(v);
    }
  if (rc.contains("bios_aliases"))
    for (const toml::value &t : toml::get<std::vector<toml::value>>(rc.at("bios_aliases")))
      b.aliases.emplace_back(hex_key(t, "ram_addr", "bios_aliases.ram_addr"),
                             hex_key(t, "target_key", "bios_aliases.target_key"));
}

// [recompiler.address_model]: the code the BIOS copies into RAM.
void read_profile_copies(const toml::value &rc, const std::string &cp, BiosProfile &b) {
  if (!rc.contains("address_model")) return;
  const toml::value &am = rc.at("address_model");
  // The mask is fixed throughout the translator, so the key can only confirm it; another value is
  // refused rather than ignored.
  if (am.contains("normalize_mask") && hex_key(am, "normalize_mask", "address_model.normalize_mask") != 0x1FFFFFFFu)
    throw TranslateError(fmt::format("{}: address_model.normalize_mask must be 0x1FFFFFFF", cp));
  if (!am.contains("copy")) return;
  for (const toml::value &t : toml::get<std::vector<toml::value>>(am.at("copy"))) {
    BiosCopyRange c;
    c.name = toml::find<std::string>(t, "name");
    // rom_hi is exclusive: 0xBFC10000 to 0xBFC18000 copies 0x8000 bytes. Whether the range is
    // ordered, aligned and inside the ROM is checked later, in add_copy_segments.
    c.rom_lo = hex_key(t, "rom_lo", "address_model.copy.rom_lo");
    c.rom_hi = hex_key(t, "rom_hi", "address_model.copy.rom_hi");
    c.ram_lo = hex_key(t, "ram_lo", "address_model.copy.ram_lo");
    c.runtime_base = hex_key(t, "runtime_base", "address_model.copy.runtime_base");
    // The key has no default, as it decides the address the segment is looked up by: "ram" uses
    // the physical ram_lo, "rom" the physical ROM address.
    const std::string key = toml::find<std::string>(t, "dispatch_key");
    if (key != "ram" && key != "rom")
      throw TranslateError(fmt::format("{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'",
                                       cp, c.name, key));
    c.dispatch_ram = key == "ram";
    // A copy with this flag supplies the kernel window in add_copy_segments. One without it that
    // is keyed by ROM address is a candidate for the shell.
    c.kernel_bless = get_or<bool>(t, "kernel_bless", false);
    b.copies.push_back(c);
  }
}

// [recompiler]'s install slots and runtime exports.
void read_profile_slots_and_exports(const toml::value &rc, const std::string &cp, BiosProfile &b) {
  if (rc.contains("install_slots"))
    for (const toml::value &t : toml::get<std::vector<toml::value>>(rc.at("install_slots"))) {
      BiosInstallSlotSetting s;
      s.ram_addr = hex_key(t, "ram_addr", "install_slots.ram_addr");
      // The length is a hex string too, so "10" means 16 bytes, which is also the default when the
      // key is absent.
      if (t.contains("len")) s.len = hex_key(t, "len", "install_slots.len");
      // The numbers are those listed at BiosInstallSlotSetting. add_slots_and_seeds tests for 1,
      // so fallthrough must keep that value.
      const std::string resume = get_or<std::string>(t, "resume", "jalr");
      if (resume == "jalr") s.resume = 0;
      else if (resume == "fallthrough") s.resume = 1;
      else if (resume == "none") s.resume = 2;
      else
        throw TranslateError(fmt::format(
            "{}: install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'", cp,
            s.ram_addr, resume));
      b.install_slots.push_back(s);
    }
  if (rc.contains("runtime_exports")) {
    const toml::value &ex = rc.at("runtime_exports");
    // Absent exports stay 0. shell_entry_phys also helps add_copy_segments choose the shell when
    // several copies qualify: a later candidate that contains this address replaces an earlier
    // one.
    if (ex.contains("shell_entry_phys"))
      b.shell_entry_phys = hex_key(ex, "shell_entry_phys", "runtime_exports.shell_entry_phys");
    if (ex.contains("deliver_event_ret"))
      b.deliver_event_ret = hex_key(ex, "deliver_event_ret", "runtime_exports.deliver_event_ret");
  }
}

}  // namespace

BiosProfile read_bios_profile(const std::string &file) {
  const fs::path path = absolute_path(file);
  const std::string cp = path.string();
  if (!path_exists(path)) throw TranslateError(fmt::format("config file not found: {}", cp));
  const toml::value root = parse_toml(path, "config file");
  const fs::path project = find_project_root(path);
  BiosProfile b;
  try {
    if (root.contains("runtime"))
      throw TranslateError(fmt::format(
          "{}: a BIOS profile has no [runtime] block — it describes an image, not a preference. Runtime options "
          "belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
          "[recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret enables the "
          "kernel-call HLE tier.)",
          cp));
    // Filled by read_profile_program, which therefore has to run before the stem is derived:
    // "roms/board.bin" gives the stem "board".
    std::string image;
    read_profile_program(root, project, cp, b, image);
    if (!root.contains("recompiler")) throw TranslateError(fmt::format("{}: missing [recompiler] block", cp));
    const toml::value &rc = root.at("recompiler");
    if (!rc.contains("seeds")) throw TranslateError(fmt::format("{}: [recompiler] missing 'seeds' field", cp));
    b.seeds = resolve(project, toml::find<std::string>(rc, "seeds"));
    b.out_dir = resolve(project, get_or<std::string>(rc, "out_dir", "generated"));
    b.strict = get_or<bool>(rc, "strict", true);
    b.out_stem = rc.contains("out_stem") ? toml::find<std::string>(rc, "out_stem")
                                          : derive_out_stem(fs::path(image).filename().string());
    read_profile_vectors(rc, b);
    read_profile_copies(rc, cp, b);
    read_profile_slots_and_exports(rc, cp, b);
  } catch (const TranslateError &) {
    throw;
  } catch (const std::exception &e) {
    throw TranslateError(fmt::format("{}: {}", cp, e.what()));
  }
  return b;
}

BiosProfile read_bios_layout(const std::string &file, std::string &elf_path) {
  const fs::path path = absolute_path(file);
  require_regular_file(path, "BIOS layout");
  std::ifstream in(path);
  if (!in) throw TranslateError(fmt::format("{}: cannot open the BIOS layout", path.string()));
  std::map<std::string, std::string> kv;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    // The comment is cut before anything else, so a value cannot contain '#'.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    // Trimming '\r' lets files with CRLF line ends work. Both searches fail together on a blank
    // line, so testing one is enough.
    const size_t b = line.find_first_not_of(" \t\r"), e = line.find_last_not_of(" \t\r");
    if (b == std::string::npos) continue;
    line = line.substr(b, e - b + 1);
    // The first '=' splits the line, so a value may contain more of them. Blanks are trimmed at
    // the ends of the line only: "a = 1" would store the key "a " with its blank, and a lookup of
    // "a" would not find it.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0)
      throw TranslateError(fmt::format("{}:{}: expected key=value", path.string(), n));
    // A repeated key keeps its last value, and keys that are not asked for below have no effect.
    kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  auto has = [&](const char *k) { return kv.count(k) != 0; };
  auto num = [&](const char *k) -> uint32_t {
    auto it = kv.find(k);
    if (it == kv.end()) throw TranslateError(fmt::format("{}: the BIOS layout has no '{}'", path.string(), k));
    try {
      size_t used = 0;
      // Base 0 reads the prefix: "0x500" is 1280, "0500" is octal 320 and "500" is decimal. The
      // whole value must be used up, so "500h" is refused. The throw goes to the handler below,
      // which gives all these cases one message.
      const unsigned long long v = std::stoull(it->second, &used, 0);
      if (used != it->second.size() || v > 0xFFFFFFFFull) throw std::out_of_range(k);
      return static_cast<uint32_t>(v);
    } catch (const std::exception &) {
      throw TranslateError(fmt::format("{}: '{}' is not a number: '{}'", path.string(), k, it->second));
    }
  };
  const fs::path dir = path.parent_path();
  BiosProfile b;
  b.id = has("image_id") ? kv["image_id"] : "OPENBIOS";
  b.name = b.id;
  // File names in a layout are relative to the layout's own folder, not to the project root as in
  // a profile.
  if (has("rom_file")) b.image_path = (dir / kv["rom_file"]).string();
  // Without the key elf_path is left untouched; build_bios passes in an empty string, which then
  // means no trimming to executable ranges.
  if (has("elf")) elf_path = (dir / kv["elf"]).string();
  b.load_address = has("rom_base") ? num("rom_base") : 0xBFC00000u;
  b.entry_pc = has("reset_entry") ? num("reset_entry") : b.load_address;
  // The text runs from the load address to the end of the 524288-byte ROM. A base of 0xBFC00000
  // gives all 524288 bytes, 0xBFC10000 lies 65536 in and leaves 458752.
  b.text_size = 524288u - ((b.load_address & 0x1FFFFFFFu) - 0x1FC00000u);
  // The image counts as bundled unless the key says 0. The has() test must come first, since num()
  // throws on an absent key.
  b.redistributable = !has("bundled") || num("bundled") != 0;
  b.out_stem = b.id == "OPENBIOS" ? "OpenBIOS" : b.id;

  BiosCopyRange kernel;
  kernel.name = "kernel";
  kernel.ram_lo = num("kernel_ram_lo");
  const uint32_t kernel_hi = num("kernel_ram_hi");
  // Tested before the unsigned subtraction below, which would wrap to a huge size if the bounds
  // were swapped.
  if (kernel_hi <= kernel.ram_lo)
    throw TranslateError(fmt::format("{}: kernel_ram_hi must lie above kernel_ram_lo", path.string()));
  // The layout gives the kernel's size through its RAM bounds. RAM 0x500 to 0x8500 with ROM offset
  // 0x10000 yields the ROM range 0xBFC10000 to 0xBFC18000.
  kernel.rom_lo = 0xBFC00000u + num("kernel_rom_off");
  kernel.rom_hi = kernel.rom_lo + (kernel_hi - kernel.ram_lo);
  kernel.runtime_base = kernel.ram_lo;
  kernel.dispatch_ram = true;
  kernel.kernel_bless = true;
  b.copies.push_back(kernel);

  BiosCopyRange shell;
  shell.name = "shell";
  // shell_ram is the address the code runs at, and the copy target is its physical form:
  // 0x80030000 gives ram_lo 0x00030000.
  shell.runtime_base = num("shell_ram");
  shell.ram_lo = shell.runtime_base & 0x1FFFFFFFu;
  shell.rom_lo = 0xBFC00000u + num("shell_rom_off");
  shell.rom_hi = shell.rom_lo + num("shell_size");
  // Keyed by ROM address and without kernel_bless, which is how add_copy_segments tells the shell
  // from the kernel.
  shell.dispatch_ram = false;
  b.copies.push_back(shell);

  // Without its own key the entry is the first byte of the shell in RAM.
  b.shell_entry_phys = has("shell_entry_phys") ? num("shell_entry_phys") : shell.ram_lo;
  b.deliver_event_ret = has("deliver_event_ret") ? num("deliver_event_ret") : 0;
  // Each name that is present with a non-zero address becomes a seed of unknown size, 0, carrying
  // the key as its name. An address of 0 counts as absent. The names are optional, so has() guards
  // num() here as well.
  for (const char *k : {"reset_entry", "bev_exception_entry", "exception_handler", "return_from_exception",
                         "a0_dispatch", "b0_dispatch", "c0_dispatch", "change_thread", "kernel_init", "shell_entry",
                         "flush_cache", "tty_putc", "exit", "deliver_event_ret"})
    if (has(k) && num(k) != 0) b.layout_seeds.push_back({num(k), 0, k});
  return b;
}

std::vector<Seed> read_seeds(const std::string &path) {
  require_regular_file(path, "seed file");
  std::ifstream in(path);
  if (!in) throw TranslateError(fmt::format("{}: cannot open the seed file", path));
  std::vector<Seed> out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    // The stream splits on white space: the first word is the address, the second the optional
    // name, and further words are ignored. A line without a first word is skipped, but still
    // counted for the messages.
    std::istringstream ls(line);
    std::string addr, name;
    if (!(ls >> addr)) continue;
    ls >> name;
    Seed s;
    try {
      size_t used = 0;
      const unsigned long long v = std::stoull(addr, &used, 16);
      // The whole word must be hexadecimal, so "80010000:" is refused rather than read up to the
      // colon. "0x80010000" and "80010000" give the same address.
      if (used != addr.size() || v > 0xFFFFFFFFull) throw std::out_of_range("seed");
      s.addr = static_cast<uint32_t>(v);
    } catch (const std::exception &) {
      throw TranslateError(fmt::format("{}:{}: '{}' is not a hexadecimal address", path, n, addr));
    }
    if (s.addr & 3) throw TranslateError(fmt::format("{}:{}: seed 0x{:08X} is not instruction-aligned", path, n, s.addr));
    s.name = name;
    // Seeds keep the order of the file, and duplicates stay. The order matters to build_shard,
    // which takes the first seed as the entry point.
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace qv::translate
