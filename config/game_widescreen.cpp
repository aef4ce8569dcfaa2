// config/game_widescreen.cpp — [widescreen] of game.toml: its keys and pair
// rules, then the sub-tables in their order (cull, bg2d, backdrop, dome).
#include "config/config_internal.h"

namespace QuorvalenV4::config_detail {
namespace {

// Copies the [widescreen] table into GameConfig in place, checking the rules that tie keys
// together. Flags and sub-tables that are absent leave their members as they were, so defaults
// already in cfg survive. Keys that belong together are looked up first and tested for presence as
// a pair before either is parsed. The cull and signed-bound tables are handed to their own
// readers, while bg2d is read here through tables of member pointers. A broken rule ends in fail,
// with the members read so far already changed.
void read_flag(const toml::value &t, const char *key, bool &member) {
  if (auto v = find_key(t, key)) member = v->as_boolean();
}

// A string key that must name one of two words exactly; true for `yes`.
bool read_word(const toml::value &t, const char *key, const char *yes, const char *no, bool fallback,
               const std::string &where) {
  // Absence gives the fallback, but a present word must match exactly, case included. fail does
  // not return, so the function needs no value after it.
  const toml::value *v = find_key(t, key);
  if (!v) return fallback;
  const std::string &s = str_of(*v);
  if (s == yes) return true;
  if (s == no) return false;
  fail("{}: [widescreen] {} must be \"{}\" or \"{}\", got \"{}\"", where, key, no, yes, s);
}

// Reads the 2D background table. Each row pairs a key with the member it fills, so a new key of
// either kind needs one more row and no new code.
void read_bg2d(const toml::value &t, GameConfig &cfg) {
  static const std::pair<const char *, uint32_t GameConfig::*> kSites[] = {
      {"count_site", &GameConfig::ws_bg2d_count_site},
      {"startcol_site", &GameConfig::ws_bg2d_startcol_site},
      {"startx_site", &GameConfig::ws_bg2d_startx_site},
      {"stream_left_site", &GameConfig::ws_bg2d_stream_left_site},
      {"stream_right_site", &GameConfig::ws_bg2d_stream_right_site},
      {"bufbase_site", &GameConfig::ws_bg2d_bufbase_site},
      {"cap_site", &GameConfig::ws_bg2d_cap_site},
      {"layer_base", &GameConfig::ws_bg2d_layer_base},
      {"ring_base", &GameConfig::ws_bg2d_ring_base},
      {"map_size_addr", &GameConfig::ws_bg2d_map_size_addr},
      {"layer_stride_addr", &GameConfig::ws_bg2d_layer_stride_addr},
  };
  // These are plain positive numbers, unlike the hex fields above. The member's current value goes
  // in as the fallback, so a default set earlier is kept.
  static const std::pair<const char *, uint32_t GameConfig::*> kCounts[] = {
      {"ring_cols", &GameConfig::ws_bg2d_ring_cols},
      {"layer_count", &GameConfig::ws_bg2d_layer_count},
      {"layer_struct_stride", &GameConfig::ws_bg2d_layer_struct_stride},
      {"packet_cap", &GameConfig::ws_bg2d_packet_cap},
  };
  // A present key replaces the default; contains() refuses a bg2d that is
  // not a table with the library's error.
  for (const auto &[key, member] : kSites)
    if (t.contains(key)) cfg.*member = read_hex_field(t, key);
  for (const auto &[key, member] : kCounts) cfg.*member = read_positive_u32(t, key, cfg.*member);
  const uint32_t cols = cfg.ws_bg2d_ring_cols;
  // A power of two has a single bit set, so clearing the lowest one leaves nothing: 64 & 63 is 0,
  // but 48 & 47 is 32 and is refused. The test also covers a default that no key replaced.
  if ((cols & (cols - 1)) != 0) fail("widescreen.bg2d.ring_cols must be a power of two");
  // Read without the contains() test used for the sites, so this member is assigned whether or not
  // the key is there.
  cfg.ws_bg2d_init_func = read_hex_field(t, "init_func");
}

}  // namespace

void read_widescreen(const toml::value &root, GameConfig &cfg) {
  const toml::value *section = find_key(root, "widescreen");
  if (!section) return;
  const toml::value &w = *section;
  const std::string where = cfg.config_path.string();

  cfg.ws_sprite_tag_funcs = optional_hex_list(w, "sprite_tag_funcs", "widescreen.sprite_tag_funcs");
  if (auto v = find_key(w, "sprite_anchor_addr"))
    cfg.ws_sprite_anchor_addr = parse_hex(str_of(*v), "widescreen.sprite_anchor_addr");
  // Looks at the stored address and not at the key's presence, so an anchor written as zero does
  // not meet the requirement.
  if (!cfg.ws_sprite_tag_funcs.empty() && cfg.ws_sprite_anchor_addr == 0)
    fail("{}: [widescreen] sprite_tag_funcs requires sprite_anchor_addr", where);
  read_flag(w, "hud_sprt_squash", cfg.ws_hud_sprt_squash);
  read_flag(w, "auto_ui_squash", cfg.ws_auto_ui_squash);
  // Both word keys are assigned even when absent, which sets them to false, meaning edges and
  // original; a value already in cfg is not kept as it is for the flags.
  cfg.ws_auto_ui_in_place = read_word(w, "auto_ui_anchor", "in_place", "edges", false, where);
  cfg.ws_auto_ui_proportional = read_word(w, "auto_ui_size", "proportional", "original", false, where);
  read_flag(w, "full_2d", cfg.ws_full_2d);
  read_flag(w, "gte_game_mode", cfg.ws_gte_game_mode);
  read_flag(w, "precise_nclip", cfg.ws_precise_nclip);

  const toml::value *state_addr = find_key(w, "gameplay_state_addr");
  const toml::value *state_values = find_key(w, "gameplay_state_values");
  // Each ! turns a pointer into present or absent, so the comparison is true when exactly one of
  // the two keys is set.
  if (!state_addr != !state_values)
    fail("{}: [widescreen] gameplay_state_addr and gameplay_state_values must be set together", where);
  // After the pair test one pointer answers for both, so state_values can be dereferenced here
  // without a test of its own.
  if (state_addr) {
    cfg.ws_gameplay_state_addr = parse_hex(str_of(*state_addr), "widescreen.gameplay_state_addr");
    cfg.ws_gameplay_state_values = hex_list(*state_values, "widescreen.gameplay_state_values");
    if (cfg.ws_gameplay_state_values.empty()) fail("{}: [widescreen] gameplay_state_values must not be empty", where);
  }

  read_flag(w, "native_wide", cfg.ws_native_wide);
  read_flag(w, "nw_hud_corners", cfg.ws_nw_hud_corners);
  const toml::value *packet_lo = find_key(w, "nw_left_hud_packet_lo");
  const toml::value *packet_hi = find_key(w, "nw_left_hud_packet_hi");
  if (!packet_lo != !packet_hi)
    fail("{}: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together", where);
  if (packet_lo) {
    cfg.ws_nw_left_hud_packet_lo = parse_hex(str_of(*packet_lo), "widescreen.nw_left_hud_packet_lo");
    cfg.ws_nw_left_hud_packet_hi = parse_hex(str_of(*packet_hi), "widescreen.nw_left_hud_packet_hi");
    // The low end must be strictly below the high end; equal bounds count as an empty range.
    if (cfg.ws_nw_left_hud_packet_lo >= cfg.ws_nw_left_hud_packet_hi)
      fail("{}: [widescreen] nw_left_hud_packet range is empty or reversed", where);
  }
  read_flag(w, "nw_backdrop", cfg.ws_nw_backdrop);
  read_flag(w, "clear_reveal", cfg.ws_clear_reveal);
  read_flag(w, "nw_flat_backdrop", cfg.ws_nw_flat_backdrop);
  read_flag(w, "nw_phase_backdrop", cfg.ws_nw_phase_backdrop);
  read_flag(w, "nw_textured_edges", cfg.ws_nw_textured_edges);
  if (auto v = find_key(w, "nw_textured_edge_scale")) {
    const int64_t scale = v->as_integer();
    // Zero is allowed apart from the range, while 1 to 99 are refused. The test runs on 64 bits,
    // because 4294967296 would narrow to an acceptable 0.
    if (scale != 0 && (scale < 100 || scale > 400))
      fail("{}: [widescreen] nw_textured_edge_scale must be 0 or in [100, 400]", where);
    cfg.ws_nw_textured_edge_scale = static_cast<int32_t>(scale);
  }
  read_flag(w, "nw_full_mirror", cfg.ws_nw_full_mirror);
  // This table sits directly under [widescreen], so it is read even when there is no cull table.
  if (auto v = find_key(w, "signed_x_bound")) read_signed_x_bounds(*v, cfg);
  read_flag(w, "offer", cfg.ws_offer);
  read_flag(w, "offer_ultrawide", cfg.ws_offer_ultrawide);
  read_flag(w, "adaptive_view", cfg.ws_adaptive_view);

  if (auto cull = find_key(w, "cull")) read_widescreen_cull(*cull, cfg);
  if (auto bg2d = find_key(w, "bg2d")) read_bg2d(*bg2d, cfg);
  // Once the backdrop table exists both lists are assigned, even if it names just one of them.
  if (auto backdrop = find_key(w, "backdrop")) {
    cfg.ws_backdrop_x_sites = optional_hex_list(*backdrop, "x_sites", "widescreen.backdrop.x_sites");
    cfg.ws_backdrop_unsquash_funcs =
        optional_hex_list(*backdrop, "unsquash_funcs", "widescreen.backdrop.unsquash_funcs");
  }
  if (auto dome = find_key(w, "dome"))
    cfg.ws_dome_call_sites = optional_hex_list(*dome, "call_sites", "widescreen.dome.call_sites");
}

}  // namespace QuorvalenV4::config_detail
