// config/bios_profile.cpp — reading a BIOS profile. Keys are read in a fixed
// order, which decides the message of a file with several faults.
#include "config/bios_profile.h"

#include <system_error>

#include "config/config_internal.h"
#include "platform/bios_paths.h"
#include "platform/runtime_paths.h"

namespace QuorvalenV4 {
namespace {

namespace fs = std::filesystem;
using namespace config_detail;

// Clears the top three address bits, so 0xBFC00000 becomes 0x1FC00000. It serves both as the
// default for a missing key and as the one value accepted.
constexpr uint32_t kNormalizeMask = 0x1FFFFFFFu;  // the only address model there is

// A TOML integer's low 32 bits.
uint32_t low_bits(const toml::value &v) { return static_cast<uint32_t>(v.as_integer()); }

// The fallback stands in only for an absent key. A key that is present goes to parse_hex whatever
// it holds, so a malformed value is not quietly replaced by the default.
uint32_t optional_hex(const toml::value &table, const char *key, const std::string &field, uint32_t fallback) {
  const toml::value *v = find_key(table, key);
  return v ? parse_hex(str_of(*v), field) : fallback;
}

// Fills the program part of the profile and hands back the image path as the file spells it. That
// spelling is kept apart from p.image_path, which may resolve to a differently named file, because
// read_recompiler derives the default output stem from it.
void read_program(const toml::value &root, BiosProfile &p, std::string &image_as_written) {
  const std::string where = p.config_path.string();
  const toml::value *program = find_key(root, "program");
  // [game] counts only when [program] is absent; with both present it is ignored. Messages and
  // field names say "program" in either case.
  if (!program) program = find_key(root, "game");
  // The dereference below relies on fail not returning.
  if (!program) fail("{}: missing [program] (or [game]) block", where);
  const toml::value &t = *program;

  // toml::find throws when the key is missing or has another type, which makes the key required;
  // find_key gives null instead and marks the optional ones.
  p.name = toml::find<std::string>(t, "name");
  if (auto v = find_key(t, "id")) p.id = str_of(*v);
  // With both keys present, 'rom' wins and 'exe' is not looked at.
  if (auto v = find_key(t, "rom")) {
    image_as_written = str_of(*v);
  } else if (auto e = find_key(t, "exe")) {
    image_as_written = str_of(*e);
  } else {
    fail("{}: [program] missing 'rom' or 'exe' field", where);
  }
  // A path naming nothing (or a folder) falls back to the same model's image
  // beside it or in the "bios" folder there: profiles name the retail file
  // one way, players keep it under another prefix.
  p.image_path = resolve_bios_rom(host_resolve(p.project_root, fs::path(image_as_written)));

  p.load_address = parse_hex(toml::find<std::string>(t, "load_address"), "program.load_address");
  // Needs load_address parsed first, as that is its default: a profile with load_address
  // 0xBFC00000 and no entry_pc starts at 0xBFC00000.
  p.entry_pc = optional_hex(t, "entry_pc", "program.entry_pc", p.load_address);
  p.text_size = parse_hex(toml::find<std::string>(t, "text_size"), "program.text_size");
  if (auto image = find_key(t, "image")) {
    // The hash is only stored here; nothing in this function compares it with the image.
    if (auto v = find_key(*image, "sha256")) p.image_sha256 = str_of(*v);
    if (auto v = find_key(*image, "redistributable")) p.redistributable = v->as_boolean();
  }
}

void read_address_model(const toml::value &model, BiosProfile &p) {
  const std::string where = p.config_path.string();
  // An absent mask passes because the fallback equals the constant. The value is checked but not
  // stored in the profile.
  if (optional_hex(model, "normalize_mask", "address_model.normalize_mask", kNormalizeMask) != kNormalizeMask)
    fail("{}: address_model.normalize_mask must be 0x1FFFFFFF", where);
  const toml::value *copies = find_key(model, "copy");
  if (!copies) return;
  for (const toml::value &c : copies->as_array()) {
    // A fresh range for each entry, so an omitted kernel_bless takes the struct's default and not
    // the previous entry's value.
    BiosCopyRange r;
    r.name = toml::find<std::string>(c, "name");
    r.rom_lo = parse_hex(toml::find<std::string>(c, "rom_lo"), "address_model.copy.rom_lo");
    r.rom_hi = parse_hex(toml::find<std::string>(c, "rom_hi"), "address_model.copy.rom_hi");
    r.ram_lo = parse_hex(toml::find<std::string>(c, "ram_lo"), "address_model.copy.ram_lo");
    r.runtime_base = parse_hex(toml::find<std::string>(c, "runtime_base"), "address_model.copy.runtime_base");
    const std::string key = toml::find<std::string>(c, "dispatch_key");
    // Checked before the conversion to a bool below, where a misspelt key would otherwise count as
    // "rom".
    if (key != "ram" && key != "rom")
      fail("{}: address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'", where, r.name, key);
    r.dispatch_ram = key == "ram";
    if (auto v = find_key(c, "kernel_bless")) r.kernel_bless = v->as_boolean();
    p.copies.push_back(std::move(r));
  }
}

void read_install_slots(const toml::value &slots, BiosProfile &p) {
  for (const toml::value &s : slots.as_array()) {
    BiosInstallSlot slot;
    // Read first so that the message about a bad resume can name the slot: 0x80 is printed as
    // 0x00000080.
    slot.ram_addr = parse_hex(toml::find<std::string>(s, "ram_addr"), "install_slots.ram_addr");
    // The fallback is the slot's own initial length, so the default lives in the struct alone.
    slot.len = optional_hex(s, "len", "install_slots.len", slot.len);
    // The three words become the codes 0, 1 and 2; without the key the struct's default stays.
    if (auto v = find_key(s, "resume")) {
      const std::string &resume = str_of(*v);
      if (resume == "jalr") {
        slot.resume = 0;
      } else if (resume == "fallthrough") {
        slot.resume = 1;
      } else if (resume == "none") {
        slot.resume = 2;
      } else {
        fail("{}: install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", got '{}'",
             p.config_path.string(), slot.ram_addr, resume);
      }
    }
    p.install_slots.push_back(slot);
  }
}

void read_recompiler(const toml::value &root, const std::string &image_as_written, BiosProfile &p) {
  const std::string where = p.config_path.string();
  const toml::value *rec = find_key(root, "recompiler");
  if (!rec) fail("{}: missing [recompiler] block", where);
  const toml::value &r = *rec;
  const toml::value *seeds = find_key(r, "seeds");
  if (!seeds) fail("{}: [recompiler] missing 'seeds' field", where);
  p.seeds_path = host_resolve(p.project_root, fs::path(str_of(*seeds)));
  const toml::value *out_dir = find_key(r, "out_dir");
  p.out_dir = host_resolve(p.project_root, fs::path(out_dir ? str_of(*out_dir) : std::string("generated")));
  if (auto v = find_key(r, "strict")) p.strict = v->as_boolean();
  if (auto v = find_key(r, "out_stem"))
    p.out_stem = str_of(*v);
  else
    p.out_stem = derive_out_stem(last_component(image_as_written));

  if (auto vectors = find_key(r, "bios_vectors")) {
    for (const toml::value &v : vectors->as_array()) {
      BiosVectorTable t;
      t.ram_addr = parse_hex(toml::find<std::string>(v, "ram_addr"), "bios_vectors.ram_addr");
      // index_reg and table_count are TOML integers, unlike the hex strings around them. Only 32
      // bits are kept, so -1 would become 0xFFFFFFFF.
      t.index_reg = low_bits(toml::find(v, "index_reg"));
      t.table_rom_addr = parse_hex(toml::find<std::string>(v, "table_rom_addr"), "bios_vectors.table_rom_addr");
      t.table_count = low_bits(toml::find(v, "table_count"));
      t.table_ram_addr = optional_hex(v, "table_ram_addr", "bios_vectors.table_ram_addr", 0);
      p.vectors.push_back(t);
    }
  }
  if (auto aliases = find_key(r, "bios_aliases")) {
    for (const toml::value &a : aliases->as_array()) {
      BiosAlias alias;
      alias.ram_addr = parse_hex(toml::find<std::string>(a, "ram_addr"), "bios_aliases.ram_addr");
      alias.target_key = parse_hex(toml::find<std::string>(a, "target_key"), "bios_aliases.target_key");
      p.aliases.push_back(alias);
    }
  }
  if (auto model = find_key(r, "address_model")) read_address_model(*model, p);
  if (auto slots = find_key(r, "install_slots")) read_install_slots(*slots, p);
  if (auto exports = find_key(r, "runtime_exports")) {
    // For both exports 0 means absent, so writing zero gives the same profile as leaving the key
    // out.
    p.shell_entry_phys = optional_hex(*exports, "shell_entry_phys", "runtime_exports.shell_entry_phys", 0);
    p.deliver_event_ret = optional_hex(*exports, "deliver_event_ret", "runtime_exports.deliver_event_ret", 0);
  }
}

}  // namespace

BiosProfile load_bios_config(const fs::path &path) {
  BiosProfile p;
  p.config_path = host_path_is_absolute(path) ? path : fs::absolute(path);
  const std::string where = p.config_path.string();
  std::error_code ec;
  // The error_code overload keeps a failed lookup from throwing, so it ends in the same message as
  // a missing file.
  const fs::file_type type = fs::status(p.config_path, ec).type();
  if (ec || type == fs::file_type::not_found || type == fs::file_type::none) fail("config file not found: {}", where);
  // Must be set before the readers run: they resolve the image, seeds and output paths against it.
  p.project_root = find_project_root(p.config_path);

  toml::value root;
  try {
    root = parse_toml_file(p.config_path);
  } catch (const toml::syntax_error &e) {
    fail("TOML syntax error in {}: {}", where, toml_error_sentence(e));
  }
  // Only a table is refused; a plain value named runtime passes unnoticed.
  if (const toml::value *runtime = find_key(root, "runtime"); runtime && runtime->is_table())
    fail(
        "{}: a BIOS profile has no [runtime] block — it describes an image, not a preference. Runtime options belong "
        "in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by [recompiler.runtime_exports]: "
        "shell_entry_phys enables the boot-skip, deliver_event_ret enables the kernel-call HLE tier.)",
        where);

  // The TOML library's own errors (a missing key, a wrong type) pass through.
  std::string image_as_written;
  // Has to precede read_recompiler, which uses the image_as_written filled here.
  read_program(root, p, image_as_written);
  read_recompiler(root, image_as_written, p);
  return p;
}

}  // namespace QuorvalenV4
