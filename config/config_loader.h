// config/config_loader.h — the per-game configuration (game.toml).
//
// load_game_config reads one game.toml strictly: it either returns a complete
// GameConfig or throws one exception with one message, the first fault it
// finds. The record is then only read: the frontend copies what it needs into
// the subsystems at start-up.
//
// Guest addresses in the site tables are kept as written; the duplicate
// rules compare them physically (address & 0x1FFFFFFF), so KUSEG, KSEG0 and
// KSEG1 spellings of one instruction are one site.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <toml.hpp>

#include "config/runtime_config.h"
#include "config/toml_text.h"

namespace QuorvalenV4 {

// One [[recompiler.patch]] entry: the instruction word at address is replaced.
struct RecompilerPatch {
  std::string id;
  uint32_t address = 0;  // a multiple of 4, as written
  uint32_t expected = 0;
  uint32_t replacement = 0;
  std::string note;
};

// Widescreen instruction sites. The widescreen engine widens the game's 4:3
// screen-edge decisions at these guest instructions. In every record
// `address` is the guest address as written in game.toml (KUSEG, KSEG0 or
// KSEG1 form) and `expected` the instruction word the game's code holds
// there, checked at load against the instruction the kind needs, so a wrong
// address is refused instead of patching the wrong instruction. The loader
// keeps file order; a consumer that needs an order sorts its own copy.

// [[widescreen.cull.keep]]: an SLT, SLTU, SLTI or SLTIU that decides whether
// an object is culled; while the picture is wider than 4:3 its result is
// `result` (0 or 1).
struct WidescreenCullKeepSite {
  uint32_t address = 0, expected = 0, result = 0;
};
// [[widescreen.cull.scale]]: an SLT or SLTU comparing a coordinate with a
// bound; with a margin of M pixels the operand named by `operand` is scaled
// by (half_extent + M) / half_extent.
struct WidescreenCullScaleSite {
  uint32_t address = 0, expected = 0;
  uint32_t operand = 0;      // 0: the rs operand, 1: the rt operand
  uint32_t half_extent = 0;  // 1..1024 pixels
};
// [[widescreen.cull.angle]]: an ADDI or ADDIU rt, $zero, imm (imm 1..1023)
// that loads an angular cull limit.
struct WidescreenAngleSite {
  uint32_t address = 0, expected = 0;
};
// [[widescreen.signed_x_bound]]: a screen-x bound loaded by LUI (any fields)
// or by ADDIU/ORI rt, $zero, imm with rt != 0 and a non-zero signed edge.
struct WidescreenSignedBoundSite {
  uint32_t address = 0, expected = 0;
};
// [[widescreen.cull.masked_reject]]: a word-aligned BNE reg, $zero (reg != 0)
// that rejects an object; while wide, only the bits of reject_mask (never 0)
// count. At most 256 per file.
struct WidescreenMaskedRejectSite {
  uint32_t address = 0, expected = 0, reject_mask = 0;
};
// [[widescreen.cull.sxy]]: a triangle or quad test that ANDs one screen-
// position word per vertex, and a mask, into a fold register and branches on
// the fold being zero. Index i of the three vectors is vertex i; fold
// addresses ascend within 16 instructions of one segment, and the consumer
// (BEQ or BNE of the fold register against $zero) follows the last AND within
// 4 instructions. The fold register is rd of fold_expected[0]. At most 64 per
// file; no address is shared by two entries.
struct WidescreenSxyCullSite {
  uint32_t vertex_count = 0;             // 3 for kind "tri", 4 for "quad"
  std::vector<uint32_t> fold_addresses;  // the ANDs, one per vertex
  std::vector<uint32_t> fold_expected;   // AND fold, ... words at those addresses
  std::vector<uint32_t> vertex_regs;     // 1..31, distinct: the register of each vertex's word
  uint32_t consumer_address = 0;
  uint32_t consumer_expected = 0;
};
// [[widescreen.cull.aspect_cone.sites]]: a signed SLTI or SLT comparing an
// object's direction with the view cone's cosine threshold. The registers
// default to the block's ([widescreen.cull.aspect_cone]); each is 0..31.
struct WidescreenAspectConeSite {
  uint32_t address = 0, expected = 0;
  uint32_t cosine_threshold = 0;  // 1..1023; an SLTI's own immediate unless given
  uint32_t object_reg = 0, x_reg = 0, z_reg = 0, y_reg = 0;
  bool queue_guard = true;  // whether the object-queue guard applies here
};

// One [[draw_distance.clamp]] entry: before the instruction, reg is lowered to max.
struct DrawDistanceClampSite {
  uint32_t address = 0;
  uint32_t expected = 0;
  uint32_t reg = 0;
  int32_t max = 0;
};

// One [[mod_immediate.sites]] entry: a 16-bit immediate a mod may replace.
struct ModImmediateSite {
  uint32_t address = 0;
  uint32_t expected = 0;
  uint32_t group = 0;  // selector slot 0..63
  std::vector<uint16_t> values;
};

// One [quality.<name>] preset: the whole option block with the preset's
// [video] keys written over it.
struct QualityPreset {
  std::string name;
  RuntimeConfig config;
  std::vector<std::string> keys;
};

struct GameConfig {
  std::filesystem::path config_path;   // absolute
  std::filesystem::path project_root;  // base of every relative path in the file
  std::string name;
  std::string id;
  std::string region;
  int32_t players = 1;
  std::filesystem::path exe;
  uint32_t load_address = 0;
  uint32_t entry_pc = 0;
  uint32_t text_size = 0;
  uint32_t stack_base = 0x801FFFF0u;
  std::vector<std::filesystem::path> discs;
  std::vector<std::string> disc_serials;
  bool has_disc_crc = false;
  uint32_t disc_crc = 0;
  std::string disc_sha1;  // lower case

  // [netplay]
  bool require_cue = false;
  int32_t required_tracks = 0;
  bool has_required_leadout_lba = false;
  uint32_t required_leadout_lba = 0;
  std::string required_disc_fp;
  std::vector<std::string> required_disc_fps;
  std::string local_viewport;
  std::string local_viewport_aspect;
  std::string local_viewport_renderer;
  std::vector<uint32_t> local_viewport_width_sites;
  uint32_t local_viewport_state_addr = 0;
  std::vector<uint32_t> local_viewport_state_values;
  bool content_negotiation = false;

  // [recompiler]
  std::filesystem::path seeds;
  std::filesystem::path bios_thunks;
  std::filesystem::path bios_config;
  std::filesystem::path out_dir;
  bool strict = true;
  std::string discovery = "whole-image";
  std::string out_stem;
  std::vector<RecompilerPatch> patches;

  RuntimeConfig runtime;

  // [widescreen] (the members keep the record order of the design; the
  // [widescreen] flags continue further down)
  std::vector<uint32_t> ws_sprite_tag_funcs;  // guest functions drawing HUD sprites
  uint32_t ws_sprite_anchor_addr = 0;         // required (non-zero) with sprite_tag_funcs
  bool ws_hud_sprt_squash = false;
  bool ws_auto_ui_squash = false;
  bool ws_auto_ui_in_place = false;      // auto_ui_anchor "in_place" (else "edges")
  bool ws_auto_ui_proportional = false;  // auto_ui_size "proportional" (else "original")

  // [data_shards], the remaining [recompiler] lists, [load_accel.vsync_query]
  std::vector<uint32_t> data_shard_funcs;
  std::vector<uint32_t> mod_function_entry_funcs;
  std::vector<uint32_t> mod_instruction_sites;
  std::vector<uint32_t> hot_funcs;
  bool load_charge_batch = false;
  std::vector<uint32_t> load_charge_batch_funcs;
  uint32_t vsync_query_func = 0;
  uint32_t vsync_query_counter_addr = 0;
  uint32_t vsync_query_gpustat_ptr_addr = 0;
  uint32_t vsync_query_timer1_ptr_addr = 0;
  uint32_t vsync_query_timer1_cache_addr = 0;
  std::vector<uint32_t> vsync_query_event_horizon_sites;
  std::vector<uint32_t> vsync_query_event_horizon_extra_sites;
  bool vsync_query_event_horizon_any = false;

  // [widescreen.cull]: plain address lists (values not validated, file order
  // and duplicates kept), then the checked site tables
  std::vector<uint32_t> ws_cull_bias_sites;
  std::vector<uint32_t> ws_cull_bias_lower_sites;
  std::vector<uint32_t> ws_cull_range_sites;
  std::vector<uint32_t> ws_cull_a1_sites;
  std::vector<uint32_t> ws_cull_screen_x_sites;
  std::vector<uint32_t> ws_cull_slti_sites;
  std::vector<uint32_t> ws_cull_slti_lower_sites;
  std::vector<uint32_t> ws_cull_bltz_sites;
  std::vector<uint32_t> ws_cull_negsub_sites;
  std::vector<uint32_t> ws_cull_vxrange_sites;
  std::vector<uint32_t> ws_cull_depth_sites;
  std::vector<uint32_t> ws_cull_plane_nx_sites;
  std::vector<uint32_t> ws_cull_xclip_load_sites;
  std::vector<uint32_t> ws_cull_nclip_keep_sites;
  std::vector<uint32_t> ws_cull_nclip_exact_sites;
  std::vector<uint32_t> ws_cull_branch_keep_sites;
  std::vector<WidescreenCullKeepSite> ws_cull_keep;
  std::vector<WidescreenSxyCullSite> ws_cull_sxy;
  std::vector<WidescreenCullScaleSite> ws_cull_scale;
  std::vector<WidescreenAngleSite> ws_cull_angle;
  // [widescreen.cull.aspect_cone]: all 0 and no sites when the table is
  // absent; when present it holds at least one site.
  std::vector<WidescreenAspectConeSite> ws_aspect_cone_sites;
  uint32_t ws_aspect_cone_forward_addr = 0;        // the camera's forward vector; even
  uint32_t ws_aspect_cone_object_type_offset = 0;  // of an object's type halfword, 0..65535
  uint32_t ws_aspect_cone_object_reg = 0;          // default registers of the sites, 0..31
  uint32_t ws_aspect_cone_x_reg = 0;
  uint32_t ws_aspect_cone_z_reg = 0;
  uint32_t ws_aspect_cone_y_reg = 0;
  uint32_t ws_aspect_cone_hysteresis_pixels = 0;  // 0..256
  uint32_t ws_aspect_cone_queue_reserve = 0;      // 0..256, below every capacity
  // The game's three object queues: fill-counter addresses (even),
  // capacities (1..32767) and pairwise disjoint object-type masks.
  std::array<uint32_t, 3> ws_aspect_cone_queue_count_addrs{};
  std::array<uint32_t, 3> ws_aspect_cone_queue_capacities{};
  std::array<uint32_t, 3> ws_aspect_cone_queue_type_masks{};
  uint32_t ws_cull_guard_pixels = 0;             // 0..256
  uint32_t ws_cull_activation_guard_pixels = 0;  // 0..256
  // Screen width and height immediates; a given list (even empty) replaces these.
  std::vector<uint32_t> ws_cull_screen_w_imms{0x140, 0x141};
  std::vector<uint32_t> ws_cull_screen_h_imms{0xE0, 0xF1};
  // [widescreen.backdrop] and [widescreen.dome] (values not validated; the GTE
  // keeps at most 32 dome sites)
  std::vector<uint32_t> ws_backdrop_x_sites;
  std::vector<uint32_t> ws_backdrop_unsquash_funcs;
  std::vector<uint32_t> ws_dome_call_sites;
  bool ws_cull_auto_screen_x = false;
  bool ws_cull_auto_backdrop = false;
  bool ws_full_2d = false;
  bool ws_gte_game_mode = false;
  bool ws_precise_nclip = false;
  // The guest word at ws_gameplay_state_addr holds one of these values in
  // gameplay scenes; both set together, at least one value.
  uint32_t ws_gameplay_state_addr = 0;
  std::vector<uint32_t> ws_gameplay_state_values;
  bool ws_native_wide = true;
  bool ws_nw_hud_corners = false;
  uint32_t ws_nw_left_hud_packet_lo = 0;  // both 0, or lo < hi
  uint32_t ws_nw_left_hud_packet_hi = 0;
  bool ws_nw_backdrop = false;
  bool ws_clear_reveal = false;
  bool ws_nw_flat_backdrop = false;
  bool ws_nw_phase_backdrop = false;
  bool ws_nw_textured_edges = false;
  int32_t ws_nw_textured_edge_scale = 0;  // 0, or 100..400
  bool ws_nw_full_mirror = false;
  std::vector<WidescreenSignedBoundSite> ws_signed_x_bound;
  bool ws_offer = true;

  bool offer_vulkan = false;  // [video] offer_vulkan

  bool ws_adaptive_view = false;
  bool ws_offer_ultrawide = false;
  // [widescreen.bg2d]: the _site members are guest instruction addresses
  // (0 = none); the address defaults are this game's background layer
  // records, tile ring, map-size word and layer-stride word; the counts are
  // 1..0xFFFFFFFF and ring_cols a power of two.
  uint32_t ws_bg2d_count_site = 0;
  uint32_t ws_bg2d_startcol_site = 0;
  uint32_t ws_bg2d_startx_site = 0;
  uint32_t ws_bg2d_stream_left_site = 0;
  uint32_t ws_bg2d_stream_right_site = 0;
  uint32_t ws_bg2d_bufbase_site = 0;
  uint32_t ws_bg2d_cap_site = 0;
  uint32_t ws_bg2d_layer_base = 0x800971F8u;
  uint32_t ws_bg2d_ring_base = 0x800A21B8u;
  uint32_t ws_bg2d_map_size_addr = 0x800CD338u;
  uint32_t ws_bg2d_layer_stride_addr = 0x8008EC10u;
  uint32_t ws_bg2d_ring_cols = 64;
  uint32_t ws_bg2d_layer_count = 3;
  uint32_t ws_bg2d_layer_struct_stride = 84;
  uint32_t ws_bg2d_init_func = 0;  // guest function; 0 = none
  uint32_t ws_bg2d_packet_cap = 1000;
  std::vector<uint32_t> ws_cull_bgez_sites;
  std::vector<uint32_t> ws_cull_clip_edge_x_load_sites;
  // 0 = not set: the engine takes the first screen_w_imms value, or 320.
  uint32_t ws_cull_clip_edge_width = 0;  // 1..1024 when set
  std::vector<WidescreenMaskedRejectSite> ws_cull_masked_reject;

  std::vector<DrawDistanceClampSite> draw_distance_clamps;
  std::vector<QualityPreset> quality_presets;  // low, medium, high, ultra order
  std::vector<ModImmediateSite> mod_immediate_sites;
};

// Reads and validates one game.toml (absolute, or relative to the current
// folder). Throws std::runtime_error, or the TOML library's own exception for
// a missing key or a wrong type; never returns a partial record.
GameConfig load_game_config(const std::filesystem::path &path);

// The folder that relative paths of a configuration file resolve against:
// the file's folder when it holds licenses/quorvalen-LICENSE, else the
// nearest of the folder and its 7 ancestors holding .gitignore, .git or
// CMakeLists.txt, else the file's folder. The file need not exist.
std::filesystem::path find_project_root(const std::filesystem::path &file);

// The name without a final ".bin" or ".exe" (any letter case).
std::string derive_out_stem(const std::string &name);

// A configuration hex value: optional blanks, sign and "0x" prefix, then hex
// digits up to the end of the text (trailing blanks allowed). Anything else,
// and values above 0xFFFFFFFF, throw "config field '<field>': expected hex
// string, got '<text>' (stoul)". A leading '-' negates modulo 2^32.
// Unlike a base-16 conversion, which stops at the first other character,
// the whole text must be digits: a typo such as "8001O000" would otherwise
// load as 0x8001, a wrong address taken without a word.
uint32_t parse_hex(const std::string &text, const std::string &field);

// Field readers of the widescreen tables; each first requires a table.
uint32_t read_site_register(const toml::value &table, const std::string &key, uint32_t fallback,
                            const std::string &config_path);
uint32_t read_positive_u32(const toml::value &table, const std::string &key, uint32_t fallback);
uint32_t read_hex_field(const toml::value &table, const std::string &key);

// One [[widescreen.cull.sxy]] entry, checked as an AND fold of one word per
// vertex consumed by a BEQ/BNE against $zero. Every fold and consumer address
// joins physical_addresses, which the entries of one file share.
WidescreenSxyCullSite parse_sxy_cull_site(const toml::value &entry, const std::string &config_path,
                                          std::set<uint32_t> &physical_addresses);

// [[draw_distance.clamp]] and [[mod_immediate.sites]] of a game.toml root;
// empty when absent; throw on the first invalid entry.
std::vector<DrawDistanceClampSite> parse_draw_distance_clamps(const toml::value &root, const std::string &config_path);
std::vector<ModImmediateSite> parse_mod_immediate_sites(const toml::value &root, const std::string &config_path);
// True when word is an ALU instruction (immediate, shift or register form)
// that reads reg 1..31: the instructions a clamp may sit before.
bool draw_distance_clamp_reads(uint32_t word, uint32_t reg);
// Empty for a valid immediate site, else the one-line reason.
std::string mod_immediate_site_error(const ModImmediateSite &site);

}  // namespace QuorvalenV4
