// config/game_aspect_cone.cpp — [widescreen.cull.aspect_cone] of game.toml:
// where the game keeps the camera's forward vector and its three object
// queues, and the SLT/SLTI sites that compare an object's direction with a
// cosine threshold. A wider picture needs a wider cone, and activating more
// objects must not overflow the queues, hence the capacities and reserve.
#include <set>

#include "config/config_internal.h"

namespace QuorvalenV4::config_detail {
namespace {

// These limits are 64-bit so that a value is compared at full width before it is narrowed to the
// 32-bit config fields.
constexpr uint64_t kMaxTypeOffset = 65535, kMaxRegister = 31, kMaxPixels = 256;
constexpr int64_t kMaxQueueCapacity = 32767;
constexpr uint32_t kMaxCosine = 1023;

// A negative integer wraps to a huge value, so the callers' upper-bound checks refuse it too: -1
// becomes 18446744073709551615, far above a limit such as 31.
uint64_t as_unsigned(const toml::value &v) { return static_cast<uint64_t>(v.as_integer()); }

std::string field(const char *key) { return fmt::format("widescreen.cull.aspect_cone.{}", key); }

// The returned reference points into cone and is valid only as long as that value lives. Element
// types are not checked here; the caller's conversion of each element does that.
const toml::array &three(const toml::value &cone, const char *key, const std::string &where) {
  const toml::array &a = toml::find(cone, key).as_array();
  if (a.size() != 3) fail("{}: [widescreen.cull.aspect_cone] {} must contain exactly three values", where, key);
  return a;
}

// Reads one comparison site and appends it to cfg once its checks have passed. The section-wide
// registers must already be in cfg, because they are handed on with each per-site register key.
// seen carries the addresses accepted so far from one call to the next.
void read_site(const toml::value &e, GameConfig &cfg, std::set<uint32_t> &seen, const std::string &where) {
  WidescreenAspectConeSite s;
  s.address = required_hex(e, "address", "widescreen.cull.aspect_cone.sites.address");
  s.expected = required_hex(e, "expected", "widescreen.cull.aspect_cone.sites.expected");
  const bool slti = fields_of(s.expected).opcode == kOpSlti;
  if (!slti && !is_special(s.expected, kFunctSlt))
    fail("{}: [[widescreen.cull.aspect_cone.sites]] expected must be signed SLTI or SLT", where);
  // An SLTI's own immediate is the threshold unless the site says otherwise;
  // an SLT compares two registers, so the site must say.
  uint64_t cosine = slti ? fields_of(s.expected).imm : 0;
  // An explicit threshold wins over the SLTI immediate. A negative one wraps and fails the upper
  // bound below.
  if (auto v = find_key(e, "cosine_threshold")) cosine = as_unsigned(*v);
  // The lower bound also catches an SLT without cosine_threshold, since its value is still 0 here.
  // An SLTI with immediate 0x0200 passes as 512; one with immediate 0 needs an explicit threshold.
  if (cosine < 1 || cosine > kMaxCosine)
    fail("{}: [[widescreen.cull.aspect_cone.sites]] cosine_threshold must be in [1, 1023] (and is required for SLT)",
         where);
  s.cosine_threshold = static_cast<uint32_t>(cosine);
  s.object_reg = read_site_register(e, "object_reg", cfg.ws_aspect_cone_object_reg, where);
  s.x_reg = read_site_register(e, "x_reg", cfg.ws_aspect_cone_x_reg, where);
  s.z_reg = read_site_register(e, "z_reg", cfg.ws_aspect_cone_z_reg, where);
  s.y_reg = read_site_register(e, "y_reg", cfg.ws_aspect_cone_y_reg, where);
  // The guard is on unless the site turns it off explicitly.
  s.queue_guard = true;
  if (auto v = find_key(e, "queue_guard")) s.queue_guard = v->as_boolean();
  if (s.address % 4 != 0) fail("{}: aspect-cone address 0x{:08X} is not instruction-aligned", where, s.address);
  // Sites are compared by physical address, so one instruction named through two segments, such as
  // 0x80012340 and 0xA0012340, counts as a duplicate.
  if (!seen.insert(physical(s.address)).second) fail("{}: duplicate aspect-cone address 0x{:08X}", where, s.address);
  cfg.ws_aspect_cone_sites.push_back(s);
}

}  // namespace

// Reads the section's shared values into locals, checks them, and only then copies them to cfg, so
// a refused value does not leave the shared settings half replaced. The sites come last because
// they depend on those settings.
void read_aspect_cone(const toml::value &cone, GameConfig &cfg) {
  const std::string where = cfg.config_path.string();
  const uint32_t forward = required_hex(cone, "forward_addr", field("forward_addr"));
  const uint64_t type_offset = as_unsigned(toml::find(cone, "object_type_offset"));
  // The order is object, x, z, y, with z before y; the copies from regs[0] to regs[3] below must
  // keep it.
  const uint64_t regs[] = {as_unsigned(toml::find(cone, "object_reg")), as_unsigned(toml::find(cone, "x_reg")),
                           as_unsigned(toml::find(cone, "z_reg")), as_unsigned(toml::find(cone, "y_reg"))};
  const toml::value *hysteresis_key = find_key(cone, "hysteresis_pixels");
  const toml::value *reserve_key = find_key(cone, "queue_reserve");
  const uint64_t hysteresis = hysteresis_key ? as_unsigned(*hysteresis_key) : 0;
  const uint64_t reserve = reserve_key ? as_unsigned(*reserve_key) : 0;

  if (type_offset > kMaxTypeOffset)
    fail("{}: [widescreen.cull.aspect_cone] object_type_offset must be in [0, 65535]", where);
  for (uint64_t r : regs)
    if (r > kMaxRegister) fail("{}: [widescreen.cull.aspect_cone] register indices must be in [0, 31]", where);
  // The two share one limit, although queue_reserve is measured against the queue capacities and
  // so counts entries, not pixels.
  if (hysteresis > kMaxPixels || reserve > kMaxPixels)
    fail("{}: [widescreen.cull.aspect_cone] hysteresis_pixels and queue_reserve must be in [0, 256]", where);
  if (forward % 2 != 0) fail("{}: [widescreen.cull.aspect_cone] forward_addr must be halfword-aligned", where);

  std::array<uint32_t, 3> counts{}, capacities{}, masks{};
  const toml::array &count_values = three(cone, "queue_count_addrs", where);
  for (size_t q = 0; q < 3; ++q) counts[q] = parse_hex(str_of(count_values[q]), field("queue_count_addrs"));
  const toml::array &capacity_values = three(cone, "queue_capacities", where);
  std::array<int64_t, 3> capacity_ints{};
  // Capacities stay signed until their range is checked, so a negative one is reported as such
  // instead of wrapping. Zero passes this loop and is refused by the next.
  for (size_t q = 0; q < 3; ++q) {
    capacity_ints[q] = capacity_values[q].as_integer();
    if (capacity_ints[q] < 0)
      fail("{}: [widescreen.cull.aspect_cone] {} values must be non-negative", where, "queue_capacities");
  }
  const toml::array &mask_values = three(cone, "queue_type_masks", where);
  for (size_t q = 0; q < 3; ++q) masks[q] = parse_hex(str_of(mask_values[q]), field("queue_type_masks"));
  uint32_t masks_before = 0;
  for (size_t q = 0; q < 3; ++q) {
    if (counts[q] % 2 != 0)
      fail("{}: [widescreen.cull.aspect_cone] queue_count_addrs values must be halfword-aligned", where);
    if (capacity_ints[q] < 1 || capacity_ints[q] > kMaxQueueCapacity)
      fail("{}: [widescreen.cull.aspect_cone] queue_capacities values must be in [1, 32767]", where);
    capacities[q] = static_cast<uint32_t>(capacity_ints[q]);
    // At least one entry must remain outside the reserve: with a reserve of 16, a capacity of 16
    // is refused and 17 leaves one.
    if (reserve >= capacities[q])
      fail("{}: [widescreen.cull.aspect_cone] queue_reserve must be smaller than every queue capacity", where);
    // masks_before is the union of the earlier queues' masks, so a type bit belongs to at most one
    // queue. With masks 0x3, 0x4 and 0x6, the third meets the union 0x7 and is refused. A zero
    // mask overlaps nothing and passes.
    if ((masks[q] & masks_before) != 0)
      fail("{}: [widescreen.cull.aspect_cone] queue_type_masks must not overlap", where);
    masks_before |= masks[q];
  }

  // This block must stay ahead of the site loop, which reads the four registers back from cfg.
  cfg.ws_aspect_cone_forward_addr = forward;
  cfg.ws_aspect_cone_object_type_offset = static_cast<uint32_t>(type_offset);
  cfg.ws_aspect_cone_object_reg = static_cast<uint32_t>(regs[0]);
  cfg.ws_aspect_cone_x_reg = static_cast<uint32_t>(regs[1]);
  cfg.ws_aspect_cone_z_reg = static_cast<uint32_t>(regs[2]);
  cfg.ws_aspect_cone_y_reg = static_cast<uint32_t>(regs[3]);
  cfg.ws_aspect_cone_hysteresis_pixels = static_cast<uint32_t>(hysteresis);
  cfg.ws_aspect_cone_queue_reserve = static_cast<uint32_t>(reserve);
  cfg.ws_aspect_cone_queue_count_addrs = counts;
  cfg.ws_aspect_cone_queue_capacities = capacities;
  cfg.ws_aspect_cone_queue_type_masks = masks;

  const toml::value *sites = find_key(cone, "sites");
  if (!sites || sites->as_array().empty())
    fail("{}: [widescreen.cull.aspect_cone] requires at least one [[...sites]] entry", where);
  // One set serves the whole list, so duplicates are found between any two sites and not just
  // neighbours.
  std::set<uint32_t> seen;
  for (const toml::value &e : sites->as_array()) read_site(e, cfg, seen, where);
}

}  // namespace QuorvalenV4::config_detail
