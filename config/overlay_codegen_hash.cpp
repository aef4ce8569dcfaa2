// config/overlay_codegen_hash.cpp — the 32-bit digest of the game.toml settings that
// reach generated code, named in the shard cache folder ("_gc%08x"): shards
// compiled under one set of sites are never loaded under another, while a
// change that does not reach generated code (an option, a preset, the name)
// keeps the cache.
//
// The digest is FNV-1a over a byte stream whose layout is fixed: changing an
// item, its label or its order changes every game's digest and so throws
// every cache away. Lists and record groups are hashed sorted, so the order
// of entries in game.toml does not matter; word lists also drop repeated
// values. Addresses are hashed as written except where a physical address
// (address & 0x1FFFFFFF) is taken, so that KUSEG, KSEG0 and KSEG1 spellings
// of one site hash alike there.
#include "config/overlay_codegen_hash.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/config_internal.h"

namespace QuorvalenV4 {
namespace {

using namespace config_detail;

constexpr uint32_t kFnvOffsetBasis = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 0x01000193u;
constexpr uint32_t kDefaultClipEdgeWidth = 320;

// One record of a group: its sort key and its fields as numbers, in
// hashing order. No two records of a loaded game.toml share a key.
using Fields = std::vector<uint32_t>;
struct Record {
  Fields key, fields;
  bool operator<(const Record &o) const { return key < o.key; }
};

class ConfigHash {
 public:
  uint32_t value() const { return state_; }

  // The text's bytes, then a zero byte.
  void text(std::string_view s) {
    for (char c : s) byte(static_cast<uint8_t>(c));
    byte(0);
  }
  // Four bytes, least significant first.
  void number(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  void flag(bool b) { number(b ? 1 : 0); }

  // A label, then the list sorted ascending with repeated values removed:
  // the count, then each value.
  void words(std::string_view label, std::vector<uint32_t> list) {
    text(label);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    number(static_cast<uint32_t>(list.size()));
    for (uint32_t v : list) number(v);
  }

  // A label, the count, then the records sorted ascending by key (field by
  // field, unsigned) and each one's fields.
  void records(std::string_view label, std::vector<Record> group) {
    text(label);
    std::sort(group.begin(), group.end());
    number(static_cast<uint32_t>(group.size()));
    for (const Record &r : group)
      for (uint32_t v : r.fields) number(v);
  }

 private:
  void byte(uint8_t b) { state_ = (state_ ^ b) * kFnvPrime; }

  uint32_t state_ = kFnvOffsetBasis;
};

template <typename Site, typename Make>
std::vector<Record> records_of(const std::vector<Site> &sites, Make fields) {
  std::vector<Record> out;
  out.reserve(sites.size());
  for (const Site &s : sites) out.push_back(fields(s));
  return out;
}

// The width the engine's clip-edge sites use when clip_edge_width is not
// set: the first screen width immediate as written, else 320.
uint32_t effective_clip_edge_width(const GameConfig &cfg) {
  if (cfg.ws_cull_clip_edge_width != 0) return cfg.ws_cull_clip_edge_width;
  return cfg.ws_cull_screen_w_imms.empty() ? kDefaultClipEdgeWidth : cfg.ws_cull_screen_w_imms.front();
}

// The function lists and the mod runtime's sites.
void hash_mod_sites(ConfigHash &h, const GameConfig &cfg) {
  h.words("sprite_tag_funcs", cfg.ws_sprite_tag_funcs);
  h.words("mod_function_entry_funcs", cfg.mod_function_entry_funcs);
  if (!cfg.ws_cull_masked_reject.empty())
    h.records("cull_masked_reject", records_of(cfg.ws_cull_masked_reject, [](const WidescreenMaskedRejectSite &s) {
                return Record{{physical(s.address)}, {physical(s.address), s.expected, s.reject_mask}};
              }));
  if (!cfg.mod_instruction_sites.empty()) h.words("mod_instruction_sites", cfg.mod_instruction_sites);
  if (!cfg.mod_immediate_sites.empty())
    h.records("mod_immediate_sites", records_of(cfg.mod_immediate_sites, [](const ModImmediateSite &s) {
                Fields f{physical(s.address), s.expected, s.group, static_cast<uint32_t>(s.values.size())};
                f.insert(f.end(), s.values.begin(), s.values.end());
                return Record{{physical(s.address), s.expected}, f};
              }));

}

// The widescreen cull and backdrop site lists.
void hash_cull_sites(ConfigHash &h, const GameConfig &cfg) {
  h.words("cull_bias", cfg.ws_cull_bias_sites);
  if (!cfg.ws_cull_bias_lower_sites.empty()) h.words("cull_bias_lower", cfg.ws_cull_bias_lower_sites);
  h.words("cull_range", cfg.ws_cull_range_sites);
  h.words("cull_a1", cfg.ws_cull_a1_sites);
  h.words("cull_screen_x", cfg.ws_cull_screen_x_sites);
  h.words("cull_slti", cfg.ws_cull_slti_sites);
  h.words("cull_slti_lower", cfg.ws_cull_slti_lower_sites);
  h.words("cull_bltz", cfg.ws_cull_bltz_sites);
  h.words("cull_negsub", cfg.ws_cull_negsub_sites);
  h.words("cull_vxrange", cfg.ws_cull_vxrange_sites);
  h.words("cull_depth", cfg.ws_cull_depth_sites);
  h.words("cull_plane_nx", cfg.ws_cull_plane_nx_sites);
  h.words("cull_xclip_load", cfg.ws_cull_xclip_load_sites);
  h.words("cull_nclip_keep", cfg.ws_cull_nclip_keep_sites);
  h.words("cull_nclip_exact", cfg.ws_cull_nclip_exact_sites);
  h.words("cull_branch_keep", cfg.ws_cull_branch_keep_sites);
  h.words("cull_w_imms", cfg.ws_cull_screen_w_imms);
  h.words("cull_h_imms", cfg.ws_cull_screen_h_imms);
  h.words("backdrop_x", cfg.ws_backdrop_x_sites);
  h.words("backdrop_unsquash", cfg.ws_backdrop_unsquash_funcs);
  if (!cfg.ws_cull_bgez_sites.empty()) h.words("cull_bgez", cfg.ws_cull_bgez_sites);
  if (!cfg.ws_cull_clip_edge_x_load_sites.empty()) {
    h.words("cull_clip_edge_x_load", cfg.ws_cull_clip_edge_x_load_sites);
    h.number(effective_clip_edge_width(cfg));
  }
  if (!cfg.local_viewport_width_sites.empty()) h.words("local_viewport_width", cfg.local_viewport_width_sites);

}

// The widescreen switches and numbers.
void hash_flags(ConfigHash &h, const GameConfig &cfg) {
  h.text("flags");
  h.flag(cfg.ws_cull_auto_screen_x);
  h.flag(cfg.ws_cull_auto_backdrop);
  h.number(cfg.ws_bg2d_init_func);
  h.number(cfg.ws_cull_guard_pixels);
  h.number(cfg.ws_cull_activation_guard_pixels);

}

// The widescreen site records with their expected words.
void hash_site_records(ConfigHash &h, const GameConfig &cfg) {
  h.records("signed_x_bounds", records_of(cfg.ws_signed_x_bound, [](const WidescreenSignedBoundSite &s) {
              return Record{{s.address, s.expected}, {s.address, s.expected}};
            }));
  h.records("cull_keep", records_of(cfg.ws_cull_keep, [](const WidescreenCullKeepSite &s) {
              return Record{{s.address, s.expected, s.result}, {s.address, s.expected, s.result}};
            }));
  if (!cfg.ws_cull_sxy.empty())
    h.records("cull_sxy", records_of(cfg.ws_cull_sxy, [](const WidescreenSxyCullSite &s) {
                Fields f{s.vertex_count};
                for (uint32_t i = 0; i < s.vertex_count; ++i) {
                  f.push_back(s.fold_addresses[i]);
                  f.push_back(s.fold_expected[i]);
                  f.push_back(s.vertex_regs[i]);
                }
                f.push_back(s.consumer_address);
                f.push_back(s.consumer_expected);
                return Record{{s.fold_addresses.front()}, f};
              }));
  if (!cfg.ws_cull_scale.empty())
    h.records("cull_scale", records_of(cfg.ws_cull_scale, [](const WidescreenCullScaleSite &s) {
                return Record{{s.address}, {s.address, s.expected, s.operand, s.half_extent}};
              }));
  h.records("cull_angle",
            records_of(cfg.ws_cull_angle, [](const WidescreenAngleSite &s) {
              return Record{{s.address, s.expected}, {s.address, s.expected}};
            }));
}

// The aspect cone: its sites and its numbers.
void hash_aspect_cone(ConfigHash &h, const GameConfig &cfg) {
  h.records("aspect_cone", records_of(cfg.ws_aspect_cone_sites, [](const WidescreenAspectConeSite &s) {
              return Record{{s.address, s.expected},
                            {s.address, s.expected, s.cosine_threshold, s.object_reg, s.x_reg, s.z_reg, s.y_reg,
                             s.queue_guard ? 1u : 0u}};
            }));
  for (uint32_t v : {cfg.ws_aspect_cone_forward_addr, cfg.ws_aspect_cone_object_type_offset,
                     cfg.ws_aspect_cone_object_reg, cfg.ws_aspect_cone_x_reg, cfg.ws_aspect_cone_z_reg,
                     cfg.ws_aspect_cone_y_reg, cfg.ws_aspect_cone_hysteresis_pixels, cfg.ws_aspect_cone_queue_reserve})
    h.number(v);
  for (const auto *three : {&cfg.ws_aspect_cone_queue_count_addrs, &cfg.ws_aspect_cone_queue_capacities,
                            &cfg.ws_aspect_cone_queue_type_masks})
    for (uint32_t v : *three) h.number(v);
}

// The instruction patches and the functions charged in one batch.
void hash_patches_and_batch(ConfigHash &h, const GameConfig &cfg) {
  h.records("instruction_patches", records_of(cfg.patches, [](const RecompilerPatch &p) {
              const Fields f{physical(p.address), p.expected, p.replacement};
              return Record{f, f};
            }));

  h.text("load_charge_batch");
  h.flag(cfg.load_charge_batch);
  std::vector<uint32_t> batch =
      cfg.load_charge_batch && cfg.load_charge_batch_funcs.empty() ? cfg.hot_funcs : cfg.load_charge_batch_funcs;
  std::sort(batch.begin(), batch.end());  // repeated functions are kept: each is charged
  h.number(static_cast<uint32_t>(batch.size()));
  for (uint32_t v : batch) h.number(v);
}

}  // namespace

uint32_t overlay_codegen_config_hash(const GameConfig &cfg) {
  ConfigHash h;
  h.text("quorvalen-overlay-config-v1");
  hash_mod_sites(h, cfg);
  hash_cull_sites(h, cfg);
  hash_flags(h, cfg);
  hash_site_records(h, cfg);
  hash_aspect_cone(h, cfg);
  hash_patches_and_batch(h, cfg);
  return h.value();
}

}  // namespace QuorvalenV4
