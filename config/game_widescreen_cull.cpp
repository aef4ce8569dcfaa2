// config/game_widescreen_cull.cpp — [widescreen.cull] of game.toml: the plain
// address lists, the site tables whose expected words are checked against
// the instruction they must be, and [[widescreen.signed_x_bound]].
//
// Every site table keeps its own set of physical addresses: one instruction
// may be listed once per kind.
#include <set>

#include "config/config_internal.h"

namespace QuorvalenV4::config_detail {
namespace {

// Fills the culling members of GameConfig from [widescreen.cull] and, through a separate entry
// point, the signed screen bounds. Plain address lists are copied by one loop over a table of
// member pointers. The site tables go through one reader apiece, which decodes the expected word,
// refuses any instruction of the wrong shape and then appends the site to its vector in cfg. The
// set of seen addresses is local to a reader, so duplicates are caught within one table and not
// between tables. Errors leave through fail, with earlier entries already stored.
constexpr size_t kMaxMaskedReject = 256;
constexpr size_t kMaxSxySites = 64;
constexpr uint32_t kMaxHalfExtent = 1024, kMaxClipEdgeWidth = 1024, kMaxGuardPixels = 256;
constexpr uint32_t kMaxAngleImm = 1023;

// The sixteen lists handed to the engine as they are, then the two later ones.
const std::pair<const char *, std::vector<uint32_t> GameConfig::*> kAddressLists[] = {
    {"bias_sites", &GameConfig::ws_cull_bias_sites},
    {"bias_lower_sites", &GameConfig::ws_cull_bias_lower_sites},
    {"range_sites", &GameConfig::ws_cull_range_sites},
    {"a1_sites", &GameConfig::ws_cull_a1_sites},
    {"screen_x_sites", &GameConfig::ws_cull_screen_x_sites},
    {"slti_sites", &GameConfig::ws_cull_slti_sites},
    {"slti_lower_sites", &GameConfig::ws_cull_slti_lower_sites},
    {"bltz_sites", &GameConfig::ws_cull_bltz_sites},
    {"negsub_sites", &GameConfig::ws_cull_negsub_sites},
    {"vxrange_sites", &GameConfig::ws_cull_vxrange_sites},
    {"depth_sites", &GameConfig::ws_cull_depth_sites},
    {"plane_nx_sites", &GameConfig::ws_cull_plane_nx_sites},
    {"xclip_load_sites", &GameConfig::ws_cull_xclip_load_sites},
    {"nclip_keep_sites", &GameConfig::ws_cull_nclip_keep_sites},
    {"nclip_exact_sites", &GameConfig::ws_cull_nclip_exact_sites},
    {"branch_keep_sites", &GameConfig::ws_cull_branch_keep_sites},
    {"bgez_sites", &GameConfig::ws_cull_bgez_sites},
    {"clip_edge_x_load_sites", &GameConfig::ws_cull_clip_edge_x_load_sites},
};

// Builds the dotted key name used in error messages. The table part may itself hold a dot:
// "cull.keep" and "address" give widescreen.cull.keep.address.
std::string field(const char *table, const char *key) { return fmt::format("widescreen.{}.{}", table, key); }

// An integer 0..hi, negative values included among the refused.
bool within(int64_t value, uint64_t lo, uint64_t hi) {
  // The cast turns a negative value into a huge one, so -1 becomes 18446744073709551615 and fails
  // the upper test. This holds as long as hi stays below 2^63, which the small limits here do.
  return static_cast<uint64_t>(value) >= lo && static_cast<uint64_t>(value) <= hi;
}

// Gets no config path, so its own messages name the table but not the file, unlike those of the
// other site readers here.
void read_masked_reject(const toml::value &entries, GameConfig &cfg) {
  std::set<uint32_t> seen;
  for (const toml::value &e : entries.as_array()) {
    WidescreenMaskedRejectSite s;
    s.address = required_hex(e, "address", field("cull.masked_reject", "address"));
    s.expected = required_hex(e, "expected", field("cull.masked_reject", "expected"));
    s.reject_mask = required_hex(e, "reject_mask", field("cull.masked_reject", "reject_mask"));
    const InsnFields f = fields_of(s.expected);
    // The register must be in rs and $zero in rt. 0x14400005, bne with rs 2 and rt 0, passes;
    // 0x14020005 has the same two registers swapped and is refused, although it branches on the
    // same condition. A zero mask is refused because it selects no bits.
    if (f.opcode != kOpBne || f.rs == 0 || f.rt != 0 || s.address % 4 != 0 || s.reject_mask == 0)
      fail("masked_reject needs aligned BNE reg,zero and nonzero reject_mask");
    if (!seen.insert(physical(s.address)).second) fail("duplicate masked_reject address");
    cfg.ws_cull_masked_reject.push_back(s);
    // Counted after the append, so 256 entries pass and the 257th fails.
    if (cfg.ws_cull_masked_reject.size() > kMaxMaskedReject) fail("masked_reject supports at most 256 sites");
  }
}

void read_keep(const toml::value &entries, GameConfig &cfg, const std::string &where) {
  std::set<uint32_t> seen;
  for (const toml::value &e : entries.as_array()) {
    WidescreenCullKeepSite s;
    s.address = required_hex(e, "address", field("cull.keep", "address"));
    s.expected = required_hex(e, "expected", field("cull.keep", "expected"));
    const int64_t result = toml::find(e, "result").as_integer();
    const InsnFields f = fields_of(s.expected);
    // These four compares write 0 or 1 to their destination, which is why result is held to the
    // same two values below.
    const bool compare = f.opcode == kOpSlti || f.opcode == kOpSltiu ||
                         (f.opcode == kOpSpecial && (f.funct == kFunctSlt || f.funct == kFunctSltu));
    if (!compare) fail("{}: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU", where);
    // Tested before the narrowing cast, which would turn 4294967297 into a valid-looking 1.
    if (!within(result, 0, 1)) fail("{}: [[widescreen.cull.keep]] result must be 0 or 1", where);
    s.result = static_cast<uint32_t>(result);
    if (!seen.insert(physical(s.address)).second)
      fail("{}: duplicate [[widescreen.cull.keep]] address 0x{:08X}", where, s.address);
    cfg.ws_cull_keep.push_back(s);
  }
}

void read_sxy(const toml::value &entries, GameConfig &cfg, const std::string &where) {
  std::set<uint32_t> seen;  // shared by every fold and consumer address of the table
  for (const toml::value &e : entries.as_array()) {
    // The parser adds the addresses of the entry to seen: four for a tri and five for a quad,
    // counting the consumer. An overlap with an earlier entry is therefore refused inside that
    // call.
    cfg.ws_cull_sxy.push_back(parse_sxy_cull_site(e, where, seen));
    if (cfg.ws_cull_sxy.size() > kMaxSxySites) fail("{}: [[widescreen.cull.sxy]] supports at most 64 sites", where);
  }
}

// Reads compares in which one source operand is singled out, together with a half extent in
// 1..1024. The operand is stored as a number, 0 for rs and 1 for rt.
void read_scale(const toml::value &entries, GameConfig &cfg, const std::string &where) {
  std::set<uint32_t> seen;
  for (const toml::value &e : entries.as_array()) {
    WidescreenCullScaleSite s;
    s.address = required_hex(e, "address", field("cull.scale", "address"));
    s.expected = required_hex(e, "expected", field("cull.scale", "expected"));
    const std::string operand = toml::find<std::string>(e, "operand");
    // Must come before the line below, which maps everything other than "rt" to 0 and would take a
    // misspelt word for rs.
    if (operand != "rs" && operand != "rt") fail("{}: [[widescreen.cull.scale]] operand must be rs or rt", where);
    s.operand = operand == "rt" ? 1 : 0;
    const int64_t half = toml::find(e, "half_extent").as_integer();
    if (!within(half, 1, kMaxHalfExtent)) fail("{}: [[widescreen.cull.scale]] half_extent must be 1..1024", where);
    s.half_extent = static_cast<uint32_t>(half);
    const InsnFields f = fields_of(s.expected);
    // Narrower than the keep table: SLTI and SLTIU are refused here, since their rt is the
    // destination and could not be chosen as a source operand.
    if (f.opcode != kOpSpecial || (f.funct != kFunctSlt && f.funct != kFunctSltu))
      fail("{}: [[widescreen.cull.scale]] expected must be SLT/SLTU", where);
    if (!seen.insert(physical(s.address)).second)
      fail("{}: duplicate [[widescreen.cull.scale]] address 0x{:08X}", where, s.address);
    cfg.ws_cull_scale.push_back(s);
  }
}

// Reads instructions that load a small constant, and stores them with their address once shape,
// alignment and uniqueness hold.
void read_angle(const toml::value &entries, GameConfig &cfg, const std::string &where) {
  std::set<uint32_t> seen;
  for (const toml::value &e : entries.as_array()) {
    WidescreenAngleSite s;
    s.address = required_hex(e, "address", field("cull.angle", "address"));
    s.expected = required_hex(e, "expected", field("cull.angle", "expected"));
    const InsnFields f = fields_of(s.expected);
    // With rs as $zero the add simply loads its immediate. 0x24020155 loads 341 into register 2
    // and passes; an immediate of 0 or 1024 is refused, and so is a negative one such as 0xFFFF.
    if ((f.opcode != kOpAddi && f.opcode != kOpAddiu) || f.rs != 0 || f.imm < 1 || f.imm > kMaxAngleImm)
      fail("{}: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]", where);
    if (s.address % 4 != 0) fail("{}: cull-angle address 0x{:08X} is not instruction-aligned", where, s.address);
    if (!seen.insert(physical(s.address)).second) fail("{}: duplicate cull-angle address 0x{:08X}", where, s.address);
    cfg.ws_cull_angle.push_back(s);
  }
}

// Reads one guard width in pixels. An absent key gives 0, and the caller assigns the result
// regardless, so a value already in cfg does not survive.
uint32_t read_guard(const toml::value &cull, const char *key, const std::string &where) {
  const toml::value *v = find_key(cull, key);
  if (!v) return 0;
  // Compared in 32 bits, as the engine keeps it: 4294967296 is 0, and a
  // negative value is a large one.
  const uint32_t pixels = static_cast<uint32_t>(v->as_integer());
  if (pixels > kMaxGuardPixels) fail("{}: [widescreen.cull] {} must be in [0, 256]", where, key);
  return pixels;
}

}  // namespace

// Reads one cull table, lists first and site tables after them. It runs only when the table is
// present; without it none of these members is touched.
void read_widescreen_cull(const toml::value &cull, GameConfig &cfg) {
  const std::string where = cfg.config_path.string();
  // Every list in the table is assigned, whether its key is present or not, so earlier contents
  // are replaced and not added to.
  for (const auto &[key, member] : kAddressLists) cfg.*member = optional_hex_list(cull, key, field("cull", key));
  if (auto v = find_key(cull, "clip_edge_width")) {
    const int64_t width = v->as_integer();
    if (!within(width, 1, kMaxClipEdgeWidth)) fail("{}: [widescreen.cull] clip_edge_width must be 1..1024", where);
    cfg.ws_cull_clip_edge_width = static_cast<uint32_t>(width);
  }
  if (auto v = find_key(cull, "masked_reject")) read_masked_reject(*v, cfg);
  if (auto v = find_key(cull, "keep")) read_keep(*v, cfg, where);
  if (auto v = find_key(cull, "sxy")) read_sxy(*v, cfg, where);
  if (auto v = find_key(cull, "scale")) read_scale(*v, cfg, where);
  if (auto v = find_key(cull, "angle")) read_angle(*v, cfg, where);
  if (auto v = find_key(cull, "aspect_cone")) read_aspect_cone(*v, cfg);
  cfg.ws_cull_guard_pixels = read_guard(cull, "guard_pixels", where);
  cfg.ws_cull_activation_guard_pixels = read_guard(cull, "activation_guard_pixels", where);
  // The two immediate lists are assigned only if their key is present, unlike the address lists
  // above.
  if (auto v = find_key(cull, "screen_w_imms"))
    cfg.ws_cull_screen_w_imms = hex_list(*v, field("cull", "screen_w_imms"));
  if (auto v = find_key(cull, "screen_h_imms"))
    cfg.ws_cull_screen_h_imms = hex_list(*v, field("cull", "screen_h_imms"));
  if (auto v = find_key(cull, "auto_screen_x")) cfg.ws_cull_auto_screen_x = v->as_boolean();
  if (auto v = find_key(cull, "auto_backdrop")) cfg.ws_cull_auto_backdrop = v->as_boolean();
}

// Reads instructions that put a screen bound into a register. It is called by the [widescreen]
// reader and not by the cull reader, because the table lies outside cull.
void read_signed_x_bounds(const toml::value &sites, GameConfig &cfg) {
  const std::string where = cfg.config_path.string();
  std::set<uint32_t> seen;
  for (const toml::value &e : sites.as_array()) {
    WidescreenSignedBoundSite s;
    s.address = required_hex(e, "address", "widescreen.signed_x_bound.address");
    s.expected = required_hex(e, "expected", "widescreen.signed_x_bound.expected");
    const InsnFields f = fields_of(s.expected);
    // LUI loads the upper half of a constant and has no source register, so the operand rules
    // below are left to the other two opcodes.
    if (f.opcode != kOpLui && f.opcode != kOpAddiu && f.opcode != kOpOri)
      fail("{}: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI", where);
    if (f.opcode != kOpLui) {
      // With another source register the result would depend on that register and not be a
      // constant: 0x24040140 loads 320 into register 4 and passes, while 0x24840140 adds 320 to
      // register 4 and is refused.
      if (f.rs != 0) fail("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero", where);
      // Writes to $zero are discarded, so such an instruction would leave no bound behind.
      if (f.rt == 0) fail("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero", where);
      if (f.imm == 0)
        fail("{}: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge", where);
    }
    if (!seen.insert(physical(s.address)).second)
      fail("{}: duplicate [[widescreen.signed_x_bound]] address 0x{:08X}", where, s.address);
    cfg.ws_signed_x_bound.push_back(s);
  }
}

}  // namespace QuorvalenV4::config_detail
