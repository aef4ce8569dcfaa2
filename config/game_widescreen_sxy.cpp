// config/game_widescreen_sxy.cpp — one [[widescreen.cull.sxy]] entry: a
// triangle or quad rejection test that ANDs one word per vertex with a mask
// into a fold register and branches on it being zero. The entry is refused
// unless its words form exactly that pattern, so the engine never widens a
// test it does not understand.
#include <algorithm>
#include <set>

#include "config/config_internal.h"

namespace QuorvalenV4 {
namespace {

using namespace config_detail;

constexpr uint32_t kMaxFoldSpanBytes = 60;       // the ANDs lie within 16 instructions
constexpr uint32_t kMaxConsumerReachBytes = 16;  // the branch at most 4 instructions after the last AND

[[noreturn]] void refuse_sxy(const std::string &config_path, const std::string &why) {
  fail("{}: [[widescreen.cull.sxy]] {}", config_path, why);
}

// The AND fold and its consumer lie in order, word-aligned, in one segment,
// at addresses no other site uses, and close together.
void check_site_addresses(const WidescreenSxyCullSite &s, const std::string &config_path,
                          std::set<uint32_t> &physical_addresses) {
  const size_t n = s.vertex_count;
  std::vector<uint32_t> walk = s.fold_addresses;
  walk.push_back(s.consumer_address);
  const uint32_t first = walk.front();
  for (size_t i = 0; i < walk.size(); ++i) {
    const uint32_t a = walk[i];
    if (a % 4 != 0 || (a ^ first) > 0x1FFFFFFFu)
      refuse_sxy(config_path, fmt::format("0x{:08X} must be word-aligned and in the segment of the first AND", a));
    if (i > 0 && a <= walk[i - 1])
      refuse_sxy(config_path, fmt::format("0x{:08X} must follow 0x{:08X}", a, walk[i - 1]));
    if (!physical_addresses.insert(physical(a)).second)
      refuse_sxy(config_path, fmt::format("address 0x{:08X} is already used by another sxy site", a));
  }
  if (s.fold_addresses[n - 1] - s.fold_addresses[0] > kMaxFoldSpanBytes)
    refuse_sxy(config_path, "the AND fold spans more than 16 instructions");
  if (s.consumer_address - s.fold_addresses[n - 1] > kMaxConsumerReachBytes)
    refuse_sxy(config_path, "consumer_address must be within 4 instructions of the last AND");
}

// Each AND of the fold reads its vertex register into the one fold
// register; the first combines it with a separate mask register. Returns
// the fold register.
uint32_t check_fold(const WidescreenSxyCullSite &s, const std::string &config_path) {
  const size_t n = s.vertex_count;
  const uint32_t fold = fields_of(s.fold_expected[0]).rd;
  if (fold == 0) refuse_sxy(config_path, "the AND fold must not write $zero");
  for (size_t j = 0; j < n; ++j) {
    const uint32_t word = s.fold_expected[j], v = s.vertex_regs[j];
    const InsnFields f = fields_of(word);
    if (!is_special(word, kFunctAnd) || f.rd != fold)
      refuse_sxy(
          config_path,
          fmt::format("fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND", word));
    if (v == fold) refuse_sxy(config_path, fmt::format("vertex register {} is the fold register", fold));
    uint32_t other;
    if (v == f.rs)
      other = f.rt;
    else if (v == f.rt)
      other = f.rs;
    else
      refuse_sxy(config_path, fmt::format("fold_expected 0x{:08X} does not read vertex register {}", word, v));
    if (j == 0) {
      const bool is_vertex = std::find(s.vertex_regs.begin(), s.vertex_regs.end(), other) != s.vertex_regs.end();
      if (other == 0 || other == fold || is_vertex)
        refuse_sxy(
            config_path,
            fmt::format("first AND 0x{:08X} must combine vertex register {} with a separate mask register", word, v));
    } else if (other != fold) {
      refuse_sxy(config_path,
                 fmt::format("fold_expected 0x{:08X} must combine vertex register {} with the fold register {}", word,
                             v, fold));
    }
  }
  return fold;
}

}  // namespace

WidescreenSxyCullSite parse_sxy_cull_site(const toml::value &entry, const std::string &config_path,
                                          std::set<uint32_t> &physical_addresses) {
  WidescreenSxyCullSite s;
  const std::string kind = toml::find<std::string>(entry, "kind");
  if (kind == "tri")
    s.vertex_count = 3;
  else if (kind == "quad")
    s.vertex_count = 4;
  else
    refuse_sxy(config_path, "kind must be \"tri\" or \"quad\"");
  for (const toml::value &r : toml::find(entry, "vertex_regs").as_array()) {
    const int64_t reg = r.as_integer();
    if (static_cast<uint64_t>(reg - 1) > 30)
      refuse_sxy(config_path, fmt::format("vertex_regs: {} is not a GPR 1..31", reg));
    s.vertex_regs.push_back(static_cast<uint32_t>(reg));
  }
  s.fold_addresses = hex_list(toml::find(entry, "fold_addresses"), "widescreen.cull.sxy.fold_addresses");
  s.fold_expected = hex_list(toml::find(entry, "fold_expected"), "widescreen.cull.sxy.fold_expected");
  s.consumer_address = required_hex(entry, "consumer_address", "widescreen.cull.sxy.consumer_address");
  s.consumer_expected = required_hex(entry, "consumer_expected", "widescreen.cull.sxy.consumer_expected");

  const size_t n = s.vertex_count;
  if (s.vertex_regs.size() != n || s.fold_addresses.size() != n || s.fold_expected.size() != n)
    refuse_sxy(config_path, fmt::format("{} needs exactly {} vertex_regs, fold_addresses and fold_expected", kind, n));
  for (size_t i = 0; i < n; ++i)
    if (std::count(s.vertex_regs.begin(), s.vertex_regs.end(), s.vertex_regs[i]) > 1)
      refuse_sxy(config_path, "vertex_regs must be distinct");

  check_site_addresses(s, config_path, physical_addresses);
  const uint32_t fold = check_fold(s, config_path);
  const InsnFields c = fields_of(s.consumer_expected);
  const bool branch = c.opcode == kOpBeq || c.opcode == kOpBne;
  if (!branch || !((c.rs == fold && c.rt == 0) || (c.rs == 0 && c.rt == fold)))
    refuse_sxy(config_path,
               fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register {} against $zero",
                           s.consumer_expected, fold));
  return s;
}

}  // namespace QuorvalenV4
