// config/game_sites.cpp — the instruction sites mods act on at run time:
// [[draw_distance.clamp]] (a register lowered to a bound before an ALU
// instruction) and [[mod_immediate.sites]] (a 16-bit immediate a mod may
// replace). Both are checked against the R3000A encoding here; the core
// sorts them and applies its own capacity limits.
#include <set>
#include <utility>

#include "config/config_internal.h"

namespace QuorvalenV4 {
namespace {

using namespace config_detail;

// Reads two optional tables of instruction sites from a parsed TOML root into vectors, and leaves
// through fail at the first entry that breaks a rule. An absent table gives an empty vector, so a
// config without it is valid. Both parsers keep physical(address) in a local set to refuse
// duplicates, and append an entry once its checks have passed. The encoding rules sit in two
// functions that take plain values instead of TOML and keep no state.
constexpr size_t kMaxImmediateValues = 15;
constexpr int64_t kMaxSelectorGroup = 63;

}  // namespace

// Tells whether the instruction uses reg as a source, deciding by opcode and then by funct.
// Register 0 is refused first because it always reads as zero. Example: 0x2882000A is slti with rs
// 4 and rt 2, so reg 4 gives true, while reg 2, the destination, gives false.
bool draw_distance_clamp_reads(uint32_t word, uint32_t reg) {
  if (reg < 1 || reg > 31) return false;
  const InsnFields f = fields_of(word);
  // LUI, opcode 15, stays outside the range because it has no source register.
  if (f.opcode >= 8 && f.opcode <= 14) return f.rs == reg;  // ADDI .. XORI
  if (f.opcode != kOpSpecial) return false;
  const uint32_t fn = f.funct;
  if (fn == 0 || fn == 2 || fn == 3) return f.rt == reg;  // SLL, SRL, SRA
  const bool two_sources = fn == 4 || fn == 6 || fn == 7 ||  // SLLV, SRLV, SRAV
                           (fn >= 32 && fn <= 39) ||         // ADD .. NOR
                           fn == 42 || fn == 43;             // SLT, SLTU
  // MULT, DIV and JR read registers too but are not among the listed functs, so they give false.
  return two_sources && (f.rs == reg || f.rt == reg);
}

std::vector<DrawDistanceClampSite> parse_draw_distance_clamps(const toml::value &root, const std::string &config_path) {
  std::vector<DrawDistanceClampSite> out;
  const toml::value *table = find_key(root, "draw_distance");
  if (!table) return out;
  const toml::value *clamps = find_key(*table, "clamp");
  if (!clamps) return out;
  std::set<uint32_t> seen;
  for (const toml::value &e : clamps->as_array()) {
    DrawDistanceClampSite s;
    s.address = required_hex(e, "address", "draw_distance.clamp.address");
    s.expected = required_hex(e, "expected", "draw_distance.clamp.expected");
    const int64_t reg = toml::find(e, "reg").as_integer();
    const int64_t max = toml::find(e, "max").as_integer();
    const std::string &where = config_path;
    if (s.address % 4 != 0)
      fail("{}: draw-distance clamp address 0x{:08X} is not instruction-aligned", where, s.address);
    // Keyed on physical(address), so two spellings of one physical address count as the same site.
    if (!seen.insert(physical(s.address)).second)
      fail("{}: duplicate draw-distance clamp address 0x{:08X}", where, s.address);
    if (reg < 1 || reg > 31) fail("{}: draw-distance clamp at 0x{:08X}: reg must be 1..31", where, s.address);
    // Tested in 64 bits before the cast below, which would turn 2147483648 into -2147483648.
    if (max < INT32_MIN || max > INT32_MAX)
      fail("{}: draw-distance clamp at 0x{:08X}: max is not a signed 32-bit value", where, s.address);
    s.reg = static_cast<uint32_t>(reg);
    s.max = static_cast<int32_t>(max);
    if (!draw_distance_clamp_reads(s.expected, s.reg))
      fail("{}: draw-distance clamp at 0x{:08X}: expected 0x{:08X} must be an ALU instruction that reads reg {}", where,
           s.address, s.expected, s.reg);
    out.push_back(s);
  }
  return out;
}

// Returns the first broken rule as a phrase, or an empty string for an acceptable site; the parser
// puts the path and address in front. Duplicates are not seen here, since one site is judged
// alone.
std::string mod_immediate_site_error(const ModImmediateSite &site) {
  const uint32_t op = site.expected >> 26;
  if (site.address % 4 != 0) return "address is not instruction-aligned";
  // Bits 23 to 28 must be clear, which keeps the offset within a segment below 8 MB: 0x80012340
  // passes, 0x1F800000 and 0xBFC00000 do not.
  if ((site.address & 0x1F800000u) != 0 || site.address > 0xBFFFFFFFu) return "address is not main RAM";
  const bool alu = op >= 8 && op <= 15;                      // ADDI .. LUI
  const bool load_store = op >= 32 && op <= 43 && op != 39;  // LB .. SW
  if (!alu && !load_store) return "expected is not an I-type ALU/load/store instruction (ADDI..LUI or LB..SW)";
  if (site.group > kMaxSelectorGroup) return "group must be 0..63";
  if (site.values.empty()) return "values must list at least one immediate";
  if (site.values.size() > kMaxImmediateValues) return "at most 15 values";
  return {};
}

std::vector<ModImmediateSite> parse_mod_immediate_sites(const toml::value &root, const std::string &config_path) {
  std::vector<ModImmediateSite> out;
  const toml::value *table = find_key(root, "mod_immediate");
  if (!table) return out;
  const toml::value *sites = find_key(*table, "sites");
  if (!sites) return out;
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (const toml::value &e : sites->as_array()) {
    ModImmediateSite s;
    s.address = required_hex(e, "address", "mod_immediate.sites.address");
    s.expected = required_hex(e, "expected", "mod_immediate.sites.expected");
    const int64_t group = toml::find(e, "group").as_integer();
    const toml::array &values = toml::find(e, "values").as_array();
    // A group the 32-bit member cannot hold must still fail the range test.
    s.group = group < 0 || group > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(group);
    for (const toml::value &v : values) {
      const int64_t imm = v.as_integer();
      // Signed and unsigned spellings are both accepted: -1 and 65535 are each stored as 0xFFFF.
      if (imm < -32768 || imm > 65535)
        fail("{}: mod_immediate site 0x{:08X}: value {} does not fit 16 bits", config_path, s.address, imm);
      s.values.push_back(static_cast<uint16_t>(imm));
    }
    if (const std::string why = mod_immediate_site_error(s); !why.empty())
      fail("{}: mod_immediate site 0x{:08X}: {}", config_path, s.address, why);
    // The expected word is part of the key, so one address may be listed again with a different
    // word, unlike a clamp.
    if (!seen.insert({physical(s.address), s.expected}).second)
      fail("{}: duplicate mod_immediate site 0x{:08X}", config_path, s.address);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace QuorvalenV4
