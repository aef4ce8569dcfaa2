// config/game_netplay.cpp — [netplay] of game.toml: what a session requires
// of the disc, content negotiation, and the split-screen local viewport.
#include <set>

#include "config/config_internal.h"
#include "platform/text.h"

namespace QuorvalenV4::config_detail {
namespace {

constexpr size_t kMaxWidthSites = 16;
// Aligned, and below physical 0x00800000 in any segment: main RAM.
constexpr uint32_t kNotAlignedMainRam = 0x1F800003u;

// Lower-casing lets keyword values be written in any case; the comparisons below are therefore
// against lower-case text only.
std::string lowered(const toml::value &v) { return qv::platform::lower_ascii(str_of(v)); }

// Needs the renderer and the site list already in cfg, so it runs after both are read. An empty
// list passes with whichever renderer is set.
void check_width_sites(const GameConfig &cfg) {
  if (cfg.local_viewport_width_sites.empty()) return;
  if (cfg.local_viewport_renderer != "projection")
    fail("[netplay] local_viewport_width_sites requires projection renderer");
  if (cfg.local_viewport_width_sites.size() > kMaxWidthSites)
    fail("[netplay] local_viewport_width_sites supports at most 16 sites");
  std::set<uint32_t> seen;
  for (uint32_t site : cfg.local_viewport_width_sites) {
    // The mask holds bits 0-1 and 23-28 and leaves out the top three, so the segment does not
    // matter. 0x80012344 passes, 0x80012346 fails on bit 1, and 0x80800000 fails on bit 23.
    if ((site & kNotAlignedMainRam) != 0)
      fail("[netplay] local_viewport_width_sites requires aligned main RAM addresses");
    // 0x80012344 and 0x00012344 name the same word and count as duplicates.
    if (!seen.insert(physical(site)).second) fail("[netplay] duplicate local_viewport_width_sites address");
  }
}

// The address and its values are accepted together or not at all, and only with a local viewport,
// which must have been read before this call.
void read_state_gate(const toml::value &t, GameConfig &cfg) {
  const toml::value *addr = find_key(t, "local_viewport_state_addr");
  const toml::value *values = find_key(t, "local_viewport_state_values");
  if (!addr && !values) return;
  if (!addr || !values)
    fail("[netplay] local_viewport_state_addr and local_viewport_state_values must be set together");
  if (cfg.local_viewport.empty()) fail("[netplay] local_viewport_state_addr requires local_viewport");
  cfg.local_viewport_state_addr = parse_hex(str_of(*addr), "netplay.local_viewport_state_addr");
  if (values->as_array().empty()) fail("[netplay] local_viewport_state_values must not be empty");
  cfg.local_viewport_state_values = hex_list(*values, "netplay.local_viewport_state_values");
}

}  // namespace

// Without the section, cfg is left as it came. The order of reading matters below: local_viewport
// comes first because the aspect, the renderer and the state gate each require it.
void read_netplay(const toml::value &root, GameConfig &cfg) {
  const toml::value *section = find_key(root, "netplay");
  if (!section) return;
  const toml::value &t = *section;

  if (auto v = find_key(t, "content_negotiation")) cfg.content_negotiation = v->as_boolean();
  if (auto v = find_key(t, "require_cue")) cfg.require_cue = v->as_boolean();
  if (auto v = find_key(t, "required_tracks")) cfg.required_tracks = static_cast<int32_t>(v->as_integer());
  if (auto v = find_key(t, "required_leadout_lba")) {
    cfg.required_leadout_lba = static_cast<uint32_t>(v->as_integer());
    // The flag tells a required lead-out of 0 from no requirement, which the number alone could
    // not.
    cfg.has_required_leadout_lba = true;
  }
  // Fingerprints are kept in lower case, so they must be compared with lower-case text.
  if (auto v = find_key(t, "required_disc_fp")) cfg.required_disc_fp = lowered(*v);
  if (auto v = find_key(t, "required_disc_fps"))
    for (const toml::value &fp : v->as_array()) cfg.required_disc_fps.push_back(lowered(fp));

  if (auto v = find_key(t, "local_viewport")) {
    cfg.local_viewport = lowered(*v);
    // An empty string is accepted and counts as no viewport, so the options that depend on it are
    // then refused.
    if (!cfg.local_viewport.empty() && cfg.local_viewport != "vertical_split")
      fail("[netplay] local_viewport must be \"vertical_split\", got '{}'", cfg.local_viewport);
  }
  if (auto v = find_key(t, "local_viewport_aspect")) {
    const std::string aspect = lowered(*v);
    // An empty aspect skips both checks and may stand without a viewport; a value such as "16:9"
    // may not.
    if (!aspect.empty()) {
      if (aspect != "16:9" && aspect != "21:9" && aspect != "fixed" && aspect != "adaptive")
        fail("[netplay] local_viewport_aspect must be \"16:9\", \"21:9\", \"fixed\", or \"adaptive\", got '{}'",
             aspect);
      if (cfg.local_viewport.empty()) fail("[netplay] local_viewport_aspect requires local_viewport");
    }
    cfg.local_viewport_aspect = aspect;
  }
  // Assigned whether or not the key is present, unlike the settings around it, which keep their
  // earlier value when their key is missing.
  cfg.local_viewport_width_sites =
      optional_hex_list(t, "local_viewport_width_sites", "netplay.local_viewport_width_sites");
  if (auto v = find_key(t, "local_viewport_renderer")) {
    cfg.local_viewport_renderer = lowered(*v);
    // Unlike the viewport and the aspect, an empty renderer is refused here.
    if (cfg.local_viewport_renderer != "native_wide" && cfg.local_viewport_renderer != "projection")
      fail("[netplay] local_viewport_renderer must be \"native_wide\" or \"projection\", got '{}'",
           cfg.local_viewport_renderer);
    if (cfg.local_viewport.empty()) fail("[netplay] local_viewport_renderer requires local_viewport");
  }
  // These two checks combine several keys, so they wait until the keys above have been read.
  check_width_sites(cfg);
  read_state_gate(t, cfg);
}

}  // namespace QuorvalenV4::config_detail
