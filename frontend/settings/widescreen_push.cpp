// frontend/settings/widescreen_push.cpp — see widescreen_push.h.
#include "frontend/settings/widescreen_push.h"

#include <array>
#include <vector>

#include "gpu/gpu_widescreen.h"
#include "gte/gte.h"

using QuorvalenV4::GameConfig;

namespace {

// The engine's setters take C integers, so each bool is turned into exactly 1 or 0.
int flag(bool b) { return b ? 1 : 0; }
int count_of(size_t n) { return static_cast<int>(n); }
// An empty vector's data() may be null or not; this makes "no sites" one fixed form, a null
// pointer with a count of 0.
const uint32_t *data_or_null(const std::vector<uint32_t> &v) { return v.empty() ? nullptr : v.data(); }

}  // namespace

// Each switch is pushed whether on or off, so a second configuration pushed later also turns off
// what the first had turned on.
void push_widescreen_switches(const GameConfig &cfg) {
  gpu_ws_set_auto_ui_squash(flag(cfg.ws_auto_ui_squash));
  gpu_ws_set_auto_ui_in_place(flag(cfg.ws_auto_ui_in_place));
  gpu_ws_set_auto_ui_proportional(flag(cfg.ws_auto_ui_proportional));
  gpu_ws_set_full_2d(flag(cfg.ws_full_2d));
  gpu_ws_bg2d_configure(cfg.ws_bg2d_layer_base, cfg.ws_bg2d_ring_base, cfg.ws_bg2d_map_size_addr,
                        cfg.ws_bg2d_layer_stride_addr, cfg.ws_bg2d_ring_cols, cfg.ws_bg2d_layer_count,
                        cfg.ws_bg2d_layer_struct_stride, cfg.ws_bg2d_packet_cap);
  gpu_ws_set_gte_game_mode(flag(cfg.ws_gte_game_mode));
  gpu_ws_set_precise_nclip(flag(cfg.ws_precise_nclip));
  // The accepted values travel as pointer and count; an empty list arrives as null and 0 beside
  // the address.
  gpu_ws_set_gameplay_state_gate(cfg.ws_gameplay_state_addr, data_or_null(cfg.ws_gameplay_state_values),
                                 count_of(cfg.ws_gameplay_state_values.size()));
  gpu_ws_set_nw_hud_corners(flag(cfg.ws_nw_hud_corners));
  gpu_ws_set_nw_left_hud_packet_range(cfg.ws_nw_left_hud_packet_lo, cfg.ws_nw_left_hud_packet_hi);
  gpu_ws_set_nw_backdrop(flag(cfg.ws_nw_backdrop));
  gpu_ws_set_nw_flat_backdrop(flag(cfg.ws_nw_flat_backdrop));
  gpu_ws_set_nw_phase_backdrop(flag(cfg.ws_nw_phase_backdrop));
  gpu_ws_set_nw_textured_edges(flag(cfg.ws_nw_textured_edges), cfg.ws_nw_textured_edge_scale);
}

// The engine takes each site table as parallel columns, while the configuration holds one record
// per site. The blocks below split the records into columns, where index k of every column belongs
// to the same site. Lists that are already plain words are passed directly. Empty tables are
// pushed too, as null and 0.
void push_widescreen_cull_sites(const GameConfig &cfg) {
  {
    std::vector<uint32_t> a, e;
    // Both pushes stand in one statement per record, so the columns keep the same length and the
    // single count fits both.
    for (const auto &s : cfg.ws_signed_x_bound) a.push_back(s.address), e.push_back(s.expected);
    gpu_ws_set_signed_x_bound_sites(data_or_null(a), data_or_null(e), count_of(a.size()));
  }
  gpu_ws_set_clear_reveal(flag(cfg.ws_clear_reveal));
  gpu_ws_set_cull_guard_pixels(static_cast<int>(cfg.ws_cull_guard_pixels));
  gpu_ws_set_activation_guard_pixels(static_cast<int>(cfg.ws_cull_activation_guard_pixels));
  gpu_ws_set_explicit_cull_sites(data_or_null(cfg.ws_cull_bias_sites), count_of(cfg.ws_cull_bias_sites.size()),
                                 data_or_null(cfg.ws_cull_slti_sites), count_of(cfg.ws_cull_slti_sites.size()),
                                 data_or_null(cfg.ws_cull_range_sites), count_of(cfg.ws_cull_range_sites.size()));
  // Serves the setters with the plain (pointer, count) signature; it has no captures and gets the
  // setter as a function pointer.
  auto list = [](void (*setter)(const uint32_t *, int), const std::vector<uint32_t> &v) {
    setter(data_or_null(v), count_of(v.size()));
  };
  list(gpu_ws_set_slti_lower_cull_sites, cfg.ws_cull_slti_lower_sites);
  list(gpu_ws_set_bias_lower_cull_sites, cfg.ws_cull_bias_lower_sites);
  list(gpu_ws_set_negsub_cull_sites, cfg.ws_cull_negsub_sites);
  list(gpu_ws_set_vxrange_cull_sites, cfg.ws_cull_vxrange_sites);
  list(gpu_ws_set_depth_cull_sites, cfg.ws_cull_depth_sites);
  list(gpu_ws_set_plane_nx_sites, cfg.ws_cull_plane_nx_sites);
  list(gpu_ws_set_xclip_load_sites, cfg.ws_cull_xclip_load_sites);
  gpu_ws_set_branch_cull_sites(data_or_null(cfg.ws_cull_bltz_sites), count_of(cfg.ws_cull_bltz_sites.size()),
                               data_or_null(cfg.ws_cull_bgez_sites), count_of(cfg.ws_cull_bgez_sites.size()),
                               data_or_null(cfg.ws_cull_branch_keep_sites),
                               count_of(cfg.ws_cull_branch_keep_sites.size()));
  // The clip width comes from the first source that is set: the explicit edge width, then the
  // first screen-width immediate, then 320. With an edge width of 0 and immediates {384, 400} it
  // is 384; with 0 and no immediates it is 320.
  const int clip_width = cfg.ws_cull_clip_edge_width != 0 ? static_cast<int>(cfg.ws_cull_clip_edge_width)
                         : !cfg.ws_cull_screen_w_imms.empty() ? static_cast<int>(cfg.ws_cull_screen_w_imms.front())
                                                              : 320;
  gpu_ws_set_clip_edge_x_load_sites(data_or_null(cfg.ws_cull_clip_edge_x_load_sites),
                                    count_of(cfg.ws_cull_clip_edge_x_load_sites.size()), clip_width);
  {
    std::vector<uint32_t> a, e, r;
    for (const auto &s : cfg.ws_cull_keep) a.push_back(s.address), e.push_back(s.expected), r.push_back(s.result);
    gpu_ws_set_cull_keep_sites(data_or_null(a), data_or_null(e), data_or_null(r), count_of(a.size()));
  }
  {
    // All six columns are sized to n at once and filled by index, because each site needs fixed
    // rows of four words rather than appended values.
    const size_t n = cfg.ws_cull_sxy.size();
    std::vector<uint32_t> counts(n), caddr(n), cword(n);
    std::vector<std::array<uint32_t, 4>> fa(n), fw(n), regs(n);
    for (size_t i = 0; i < n; ++i) {
      const auto &s = cfg.ws_cull_sxy[i];
      counts[i] = s.vertex_count;
      caddr[i] = s.consumer_address;
      cword[i] = s.consumer_expected;
      fa[i] = fw[i] = regs[i] = {0, 0, 0, 0};
      // Rows always have four words: a site with three fold addresses gives {a0, a1, a2, 0}, and
      // entries beyond the fourth are dropped. The three lists are tested separately, since their
      // lengths may differ. vertex_count is passed as configured, not derived from these lengths.
      for (size_t k = 0; k < 4; ++k) {
        if (k < s.fold_addresses.size()) fa[i][k] = s.fold_addresses[k];
        if (k < s.fold_expected.size()) fw[i][k] = s.fold_expected[k];
        if (k < s.vertex_regs.size()) regs[i][k] = s.vertex_regs[k];
      }
    }
    using Quad = const uint32_t(*)[4];
    // The setter wants pointers to rows of four words; each std::array holds its four words
    // contiguously, so the vector's storage is viewed as such rows. With n = 0 every pointer is
    // null.
    gpu_ws_set_sxy_cull_sites(n ? counts.data() : nullptr, n ? reinterpret_cast<Quad>(fa.data()) : nullptr,
                              n ? reinterpret_cast<Quad>(fw.data()) : nullptr,
                              n ? reinterpret_cast<Quad>(regs.data()) : nullptr, n ? caddr.data() : nullptr,
                              n ? cword.data() : nullptr, count_of(n));
  }
  {
    std::vector<uint32_t> a, e, m;
    for (const auto &s : cfg.ws_cull_masked_reject)
      a.push_back(s.address), e.push_back(s.expected), m.push_back(s.reject_mask);
    gpu_ws_set_masked_reject_sites(data_or_null(a), data_or_null(e), data_or_null(m), count_of(a.size()));
  }
  {
    std::vector<uint32_t> a, e, op;
    // The half extents are signed, so they need their own vector, and the null test is written out
    // below because data_or_null takes only unsigned words.
    std::vector<int32_t> half;
    for (const auto &s : cfg.ws_cull_scale) {
      a.push_back(s.address), e.push_back(s.expected), op.push_back(s.operand);
      half.push_back(static_cast<int32_t>(s.half_extent));
    }
    gpu_ws_set_cull_scale_sites(data_or_null(a), data_or_null(e), data_or_null(op), half.empty() ? nullptr : half.data(),
                                count_of(a.size()));
  }
  {
    std::vector<uint32_t> a, e;
    for (const auto &s : cfg.ws_cull_angle) a.push_back(s.address), e.push_back(s.expected);
    gpu_ws_set_angle_sites(data_or_null(a), data_or_null(e), count_of(a.size()));
  }
}

// Comes last of the three steps. Two of its tables are pushed only when configured, so what was
// set in the engine before this step can stay in force.
void push_widescreen_cone_and_screen_sites(const GameConfig &cfg) {
  {
    // Eight columns share one count, so every record must add exactly one word to each of them,
    // including the guard flag as 1 or 0.
    std::vector<uint32_t> a, e, th, obj, x, z, y, guard;
    for (const auto &s : cfg.ws_aspect_cone_sites) {
      a.push_back(s.address), e.push_back(s.expected), th.push_back(s.cosine_threshold);
      obj.push_back(s.object_reg), x.push_back(s.x_reg), z.push_back(s.z_reg), y.push_back(s.y_reg);
      guard.push_back(s.queue_guard ? 1u : 0u);
    }
    // The queue addresses, capacities and type masks go as bare pointers without a count of their
    // own; the site count covers only the eight columns before it.
    gpu_ws_set_aspect_cone(data_or_null(a), data_or_null(e), data_or_null(th), data_or_null(obj), data_or_null(x),
                           data_or_null(z), data_or_null(y), data_or_null(guard), count_of(a.size()),
                           cfg.ws_aspect_cone_forward_addr, cfg.ws_aspect_cone_object_type_offset,
                           cfg.ws_aspect_cone_hysteresis_pixels, cfg.ws_aspect_cone_queue_reserve,
                           cfg.ws_aspect_cone_queue_count_addrs.data(), cfg.ws_aspect_cone_queue_capacities.data(),
                           cfg.ws_aspect_cone_queue_type_masks.data());
  }
  gte_ws_configure_dome_sites(data_or_null(cfg.ws_dome_call_sites), count_of(cfg.ws_dome_call_sites.size()));
  gpu_ws_set_auto_hooks(flag(cfg.ws_cull_auto_screen_x), flag(cfg.ws_cull_auto_backdrop));
  gpu_ws_set_cull_screen_x_sites(data_or_null(cfg.ws_cull_screen_x_sites), count_of(cfg.ws_cull_screen_x_sites.size()));
  // One non-empty list is enough to push both, the other going as null and 0. With both empty the
  // call is skipped, so immediates pushed earlier are not replaced by an empty table.
  if (!cfg.ws_cull_screen_w_imms.empty() || !cfg.ws_cull_screen_h_imms.empty())
    gpu_ws_set_cull_imms(data_or_null(cfg.ws_cull_screen_w_imms), count_of(cfg.ws_cull_screen_w_imms.size()),
                         data_or_null(cfg.ws_cull_screen_h_imms), count_of(cfg.ws_cull_screen_h_imms.size()));
  // Skipped when empty for the same reason, which is also why data() needs no null test here.
  if (!cfg.ws_backdrop_x_sites.empty())
    psx_ws_set_backdrop_sites(cfg.ws_backdrop_x_sites.data(), count_of(cfg.ws_backdrop_x_sites.size()));
}

// Leaves no gap between the second and third step; a caller with pushes of its own to place there
// must call the three steps itself.
void push_widescreen_engine(const GameConfig &cfg) {
  push_widescreen_switches(cfg);
  push_widescreen_cull_sites(cfg);
  push_widescreen_cone_and_screen_sites(cfg);
}
