// gpu/ws/ws_tags.cpp — HUD and background tags: what mods, plugins and guest
// hooks say a GPU packet is, for the frame they say it in and the next two.
//
// A tag names one packet by the packet key of its guest address and (for
// most kinds) is guarded by the packet's word count and content hash, so a
// reused address with other contents does not match. The drawing side looks
// the packet being executed up and changes what it draws: a HUD anchor pins
// it to a screen edge, a background tag stretches it into the margins, a
// mask quad covers the wide screen, a strip is repeated across it.
//
// Every table is open addressing from the home slot (key >> 2), probing the
// next slots; a full probe window takes the last slot old enough to reuse,
// else the home slot. Emulation thread only.
#include "gpu/gpu_widescreen.h"

#include "gpu/gpu_state.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_mod_memory.h"
#include "runtime/include/psx_runtime.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;
using qv::gpu::ws::WsScreenTag;

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kFreshFrames = 2;
constexpr int kProbes = 8;
constexpr int kRoleProbes = 4;
constexpr int kMaxWords = 12;

uint32_t now32() { return psx_host_frame32(); }

// An entry made in frame f is fresh while now - f is at most 2 (a frame in
// the future is stale).
bool fresh(uint32_t frame) { return (uint32_t)(now32() - frame) <= kFreshFrames; }
bool reusable(uint32_t frame) { return (uint32_t)(now32() - frame) > kFreshFrames; }

// The guarded tables: key, frame, the kind's data, used flag, word count and
// hash of the command words.
struct GuardedTag {
  uint32_t key, frame;
  int8_t anchor;
  uint8_t used;
  uint32_t words;
  uint64_t hash;
  float strength;     // radial masks
  uint32_t value;     // repeat count, feedback value
};

struct ScreenTag {
  uint32_t key, frame;
  int32_t anchor_x, period, tile_width;
  uint8_t guard;
  uint32_t words;
  uint64_t hash;
  int32_t stretch_left, stretch_right, left_anchor, right_anchor;
};

struct RoleTag {
  uint32_t key, frame;
  int8_t anchor;
  uint8_t world;
};

template <typename Entry, int N>
struct Table {
  Entry slots[N];
  // The slot of key to write (insertion rule).
  Entry &insert_slot(uint32_t key, int probes) {
    const uint32_t home = (key >> 2) & (N - 1);
    Entry *old = nullptr;
    for (int p = 0; p < probes; p++) {
      Entry &e = slots[(home + (uint32_t)p) & (N - 1)];
      if (e.key == 0 || e.key == key) return e;
      if (reusable(e.frame)) old = &e;
    }
    return old ? *old : slots[home];
  }
  // The entry holding key, or null.
  Entry *find(uint32_t key, int probes) {
    if (key == 0) return nullptr;
    const uint32_t home = (key >> 2) & (N - 1);
    for (int p = 0; p < probes; p++) {
      Entry &e = slots[(home + (uint32_t)p) & (N - 1)];
      if (e.key == key) return &e;
    }
    return nullptr;
  }
  void clear() { std::memset(slots, 0, sizeof slots); }
};

// The tags and the background class's use: a render-pass checkpoint
// copies them whole.
struct TagTables {
  Table<GuardedTag, 4096> hud_anchor, background, reveal_clear, screen_mask, radial_mask;
  Table<GuardedTag, 256> repeat_rect, feedback_rect;
  Table<ScreenTag, 4096> screen_tags;
  Table<RoleTag, 4096> roles;
  int background_used = 0;
  uint32_t background_frame = 0;  // of the last background tag
};
TagTables tags;

GpuWsTagStats hud_stats, background_stats;

// The command words of a tagged packet (header + 4 on).
struct Command {
  uint32_t words[kMaxWords];
  int n = 0;
  uint8_t op = 0;
  uint64_t hash = 0;
};

bool in_mod_memory_if_past_ram(uint32_t addr, uint32_t bytes) {
  const uint32_t phys = addr & kPhys, ram = g_psx_ram_mask + 1;
  if (phys + bytes <= ram - 4) return true;
  return psx_mod_gpu_dma_memory_contains(addr, bytes) != 0;
}

bool header_ok(uint32_t header) { return (header & 3) == 0 && header != 0xFFFFFFFCu; }

// The packet's first command, when it is a drawing command of 1 to 12 words.
bool read_command(uint32_t header, Command &c) {
  if (!header_ok(header)) return false;
  const uint32_t first = header + 4;
  const uint32_t w0 = psx_read_word(first);
  c.op = (uint8_t)(w0 >> 24);
  c.n = gp0_command_word_count(c.op);
  if (c.op < 0x20 || c.n < 1 || c.n > kMaxWords) return false;
  if (!in_mod_memory_if_past_ram(first, 4u * (uint32_t)c.n)) return false;
  for (int i = 0; i < c.n; i++) c.words[i] = psx_read_word(first + 4u * (uint32_t)i);
  c.hash = ws_packet_hash(c.words, c.n);
  return true;
}

bool wider_native() { return ws_mode == 2 && 3 * ws_cfg_num > 4 * ws_cfg_den; }

int8_t sign_byte(int v) { return (int8_t)(v < 0 ? -1 : (v > 0 ? 1 : 0)); }

// Writes a guarded tag of the command at header into its table.
template <int N>
GuardedTag &store(Table<GuardedTag, N> &t, uint32_t header, const Command &c) {
  const uint32_t key = psx_gpu_packet_key(header + 4);
  GuardedTag &e = t.insert_slot(key, kProbes);
  e.key = key;
  e.frame = now32();
  e.anchor = 0;
  e.used = 1;
  e.words = (uint32_t)c.n;
  e.hash = c.hash;
  return e;
}

// The command being executed: its source address, words and hash.
bool current_command(uint32_t *source, uint64_t *hash, uint32_t *words) {
  const uint32_t s = s_gpu.gp0_cmd_source_addr;
  const int n = s_gpu.gp0_words_needed;
  if (s == GP0_SOURCE_UNKNOWN || n < 1 || n > kMaxWords || (s & 3)) return false;
  if (!in_mod_memory_if_past_ram(s, 4u * (uint32_t)n)) return false;
  *source = s;
  *words = (uint32_t)n;
  *hash = ws_packet_hash(s_gpu.gp0_cmd_buf, n);
  return true;
}

// A guarded table's entry for the command being executed (key, age and
// content); the statistics counted when given.
template <int N>
GuardedTag *match(Table<GuardedTag, N> &t, GpuWsTagStats *stats) {
  uint32_t s, words;
  uint64_t hash;
  if (!current_command(&s, &hash, &words)) return nullptr;
  GuardedTag *e = t.find(psx_gpu_packet_key(s), kProbes);
  if (!e || !e->used) return nullptr;
  if (!fresh(e->frame)) {
    if (stats) stats->stale++;
    return nullptr;
  }
  if (e->words != words || e->hash != hash) {
    if (stats) stats->guard_mismatch++;
    return nullptr;
  }
  if (stats) {
    stats->hit++;
    stats->last_hit_frame = now32();
  }
  return e;
}

// ws_tags by a key: hook tags (no guard) on key and age, guarded ones only
// when allowed and when the content matches.
ScreenTag *screen_tag_by(uint32_t key, bool allow_guarded) {
  ScreenTag *e = tags.screen_tags.find(key, kProbes);
  if (!e || !fresh(e->frame)) return nullptr;
  if (!e->guard) return e;
  if (!allow_guarded) return nullptr;
  const int n = s_gpu.gp0_words_needed;
  if ((int)e->words != n || e->hash != ws_packet_hash(s_gpu.gp0_cmd_buf, n)) return nullptr;
  return e;
}

ScreenTag *tagged_entry() {
  if (ws_mode == 0 || s_gpu.gp0_cmd_source_addr == GP0_SOURCE_UNKNOWN) return nullptr;
  const uint32_t s = s_gpu.gp0_cmd_source_addr;
  if (ScreenTag *e = screen_tag_by(psx_gpu_packet_key(s - 4), ws_mode == 1)) return e;
  return screen_tag_by(psx_gpu_packet_key(s), false);
}

RoleTag *fresh_role() {
  if (s_gpu.gp0_cmd_source_addr == GP0_SOURCE_UNKNOWN) return nullptr;
  RoleTag *e = tags.roles.find(psx_gpu_packet_key(s_gpu.gp0_cmd_source_addr - 4), kRoleProbes);
  return e && fresh(e->frame) ? e : nullptr;
}

// ws_tag_screen_packet: a guarded screen tag of the command at header.
uint32_t screen_packet(uint32_t header, int32_t anchor_x, int32_t period, int32_t tile_width) {
  Command c;
  if (ws_mode == 0 || !read_command(header, c)) return 0;
  const uint32_t key = psx_gpu_packet_key(header);
  if (key == 0) return 0;
  ScreenTag &e = tags.screen_tags.insert_slot(key, kProbes);
  e = ScreenTag{key, now32(), anchor_x, period, tile_width, 1, (uint32_t)c.n, c.hash, 0, 0, 0, 0};
  return e.frame;
}

// Stores a role of the packet at header: a HUD anchor or the world flag. One
// packet carries both only when both are tagged in the same frame.
int role(uint32_t header, int hud, int value) {
  if (!header_ok(header)) return 0;
  const uint32_t key = psx_gpu_packet_key(header);
  if (key == 0) return 0;
  RoleTag &e = tags.roles.insert_slot(key, kRoleProbes);
  const bool same_frame = e.key == key && e.frame == now32();
  if (e.key != key) e = RoleTag{key, now32(), 0, 0};
  e.frame = now32();
  if (hud) {
    e.anchor = sign_byte(value);
    if (!same_frame) e.world = 0;
  } else {
    e.world = value ? 1 : 0;
    if (!same_frame) e.anchor = 0;
  }
  return 1;
}

// The debug match's counts since the last snapshot. The present takes one
// snapshot per frame, so they are the counts of the frame being drawn.
struct WsDebugMatchCounters {
  int32_t matched = 0, tagged = 0;
};
WsDebugMatchCounters dbg_counts;

bool dbg_match_source(uint32_t source) {
  if (source == GP0_SOURCE_UNKNOWN) return false;
  const uint32_t phys = source & 0x1FFFFFFFu;
  return g_dbg_lo <= phys && phys <= g_dbg_hi;
}

// The CLUT of a textured polygon or rectangle sits in the top half of its
// third word; CLUT 0 asks for any primitive.
bool dbg_match_clut(uint8_t op) {
  if (g_dbg_clut == 0) return true;
  const bool textured = (op & 0x04) && (op < 0x40 || op >= 0x60);
  return textured && (s_gpu.gp0_cmd_buf[2] >> 16) == g_dbg_clut;
}

}  // namespace

uint64_t ws_packet_hash(const uint32_t *words, int n) {
  constexpr uint64_t kPrime = 0x100000001B3ull;
  uint64_t h = 0x14650FB0739D0383ull;
  for (int i = 0; i < n; i++)
    for (int b = 0; b < 4; b++) h = (h ^ ((words[i] >> (8 * b)) & 0xFF)) * kPrime;
  return (h ^ (uint64_t)(uint32_t)n) * kPrime;
}

extern "C" {

int g_dbg_mode = -1;
uint32_t g_dbg_lo = 0, g_dbg_hi = 0, g_dbg_clut = 0;
int32_t g_dbg_match_n = 0, g_dbg_match_tagged = 0;

// ---- tagging ------------------------------------------------------------------------
uint32_t gpu_ws_tag_hud_prim(uint32_t header, int32_t anchor) {
  hud_stats.tag_calls++;
  Command c;
  const bool mode_ok = wider_native() || (ws_mode != 2 && ws_xnum != ws_xden);
  if (!mode_ok || !read_command(header, c) || psx_gpu_packet_key(header + 4) == 0) {
    hud_stats.tag_rejected++;
    return 0;
  }
  GuardedTag &e = store(tags.hud_anchor, header, c);
  e.anchor = sign_byte(anchor);
  hud_stats.last_tag_frame = e.frame;
  return e.frame;
}

uint32_t gpu_ws_tag_background_prim(uint32_t header) {
  background_stats.tag_calls++;
  Command c;
  const bool ok = wider_native() && read_command(header, c) && psx_gpu_packet_key(header + 4) != 0 &&
                  ((c.op >= 0x20 && c.op <= 0x3F && !(c.op & 0x02)) || c.op == 0x64 || c.op == 0x65);
  if (!ok) {
    background_stats.tag_rejected++;
    return 0;
  }
  GuardedTag &e = store(tags.background, header, c);
  tags.background_used = 1;
  tags.background_frame = e.frame;
  background_stats.last_tag_frame = e.frame;
  return e.frame;
}

uint32_t gpu_ws_tag_black_reveal_rect(uint32_t header) {
  Command c;
  if (!wider_native() || !read_command(header, c) || (c.op != 0x64 && c.op != 0x65)) return 0;
  return store(tags.reveal_clear, header, c).frame;
}

uint32_t gpu_ws_tag_repeat_rect(uint32_t header, int32_t repeat) {
  Command c;
  if (!wider_native() || repeat < 1 || repeat > 4096 || !read_command(header, c) || (c.op != 0x64 && c.op != 0x65))
    return 0;
  const uint32_t w = c.words[3] & 0xFFFF, h = c.words[3] >> 16, u = c.words[2] & 0xFF;
  if (w < 1 || w > 256 || u + w > 256 || h < 1 || h > 511) return 0;
  GuardedTag &e = store(tags.repeat_rect, header, c);
  e.value = (uint32_t)repeat;
  return e.frame;
}

uint32_t gpu_ws_tag_feedback_rect(uint32_t header) {
  Command c;
  if (!wider_native() || !read_command(header, c) || c.op < 0x64 || c.op > 0x67) return 0;
  GuardedTag &e = store(tags.feedback_rect, header, c);
  e.value = 1;
  return e.frame;
}

uint32_t gpu_ws_tag_screen_mask_quad(uint32_t header) {
  Command c;
  if (!wider_native() || !read_command(header, c) || c.n != 5 || (c.op != 0x28 && c.op != 0x2A)) return 0;
  return store(tags.screen_mask, header, c).frame;
}

uint32_t gpu_ws_tag_radial_screen_mask_quad(uint32_t header, float strength) {
  Command c;
  if (!wider_native() || !std::isfinite(strength) || strength < 1.0f || strength > 64.0f || !read_command(header, c))
    return 0;
  const bool flat = c.n == 5 && (c.op == 0x28 || c.op == 0x2A), shaded = c.n == 8 && (c.op == 0x38 || c.op == 0x3A);
  if (!flat && !shaded) return 0;
  GuardedTag &e = tags.radial_mask.insert_slot(psx_gpu_packet_key(header + 4), kProbes);
  std::memset(&e, 0, sizeof e);
  GuardedTag &s = store(tags.radial_mask, header, c);
  s.strength = strength;
  return s.frame;
}

uint32_t gpu_ws_tag_screen_prim(uint32_t header, int32_t anchor_x) { return screen_packet(header, anchor_x, 0, 0); }

uint32_t gpu_ws_tag_tiled_strip(uint32_t header, int32_t anchor_x, int32_t period, int32_t tile_width) {
  if (tile_width < 1 || tile_width > 256 || period < tile_width || period > 4096) return 0;
  return screen_packet(header, anchor_x, period, tile_width);
}

uint32_t gpu_ws_tag_stretched_prim(uint32_t header, int32_t stretch_left, int32_t stretch_right, int32_t left_anchor,
                                   int32_t right_anchor) {
  if (stretch_left >= stretch_right) return 0;
  const uint32_t frame = screen_packet(header, 0, 0, 0);
  if (!frame) return 0;
  ScreenTag *e = tags.screen_tags.find(psx_gpu_packet_key(header), kProbes);
  e->stretch_left = stretch_left;
  e->stretch_right = stretch_right;
  e->left_anchor = left_anchor;
  e->right_anchor = right_anchor;
  return frame;
}

int gpu_ws_tag_hud_primitive(uint32_t header, int32_t anchor) { return role(header, 1, anchor); }
int gpu_ws_tag_world_primitive(uint32_t header, int32_t flag) { return role(header, 0, flag); }

// The guest hook of a routine that draws a HUD sprite: the packet is in a0,
// its anchor the low halfword of the word at the configured anchor address.
void psx_ws_sprite_tag(CPUState *cpu) {
  if (ws_mode == 0 || ws_anchor_addr == 0 || !cpu) return;
  const uint32_t header = cpu->gpr[4];
  const uint32_t key = psx_gpu_packet_key(header);
  if (key == 0) return;
  const int32_t anchor = (int16_t)(cpu->read_word(ws_anchor_addr) & 0xFFFF);
  ScreenTag &e = tags.screen_tags.insert_slot(key, kProbes);
  e.key = key;
  e.frame = now32();
  e.anchor_x = anchor;
  e.period = 0;
  e.tile_width = 0;
  e.guard = 0;
  ws_tracking.last_tag_stamp = (int64_t)e.frame;
}

// ---- queries -------------------------------------------------------------------------
void gpu_ws_get_tag_stats(GpuWsTagStats *hud, GpuWsTagStats *bg) {
  if (hud) *hud = hud_stats;
  if (bg) *bg = background_stats;
}

int gpu_ws_background_requires_full_composite(void) { return tags.background_used && wider_native() ? 1 : 0; }

int32_t psx_ws_dbg_gate_frame_snapshot(void) {
  g_dbg_match_n = dbg_counts.matched;
  g_dbg_match_tagged = dbg_counts.tagged;
  dbg_counts = WsDebugMatchCounters{};
  return g_dbg_match_tagged;
}

}  // extern "C"

void ws_dbg_match_note(uint8_t op) {
  if (!dbg_match_source(s_gpu.gp0_cmd_source_addr) || !dbg_match_clut(op)) return;
  ++dbg_counts.matched;
  if (psx_ws_prim_is_tagged()) ++dbg_counts.tagged;
}

// Cleared by a frame's first command, set by its first shaded polygon (GP0
// 0x30-0x3F).
void ws_bg_phase_note(uint8_t op) {
  const int64_t f = ws_frame_now();
  if (ws_tracking.bg2d_phase_frame != f) {
    ws_tracking.bg2d_phase = 0;
    ws_tracking.bg2d_phase_frame = f;
  }
  if (op >= 0x30 && op <= 0x3F) {
    ws_tracking.bg2d_phase = 1;
    ws_tracking.last_3d_stamp = f;
  }
}

int ws_explicit_hud_anchor(int *anchor) {
  const GuardedTag *e = match(tags.hud_anchor, &hud_stats);
  if (!e) return 0;
  if (anchor) *anchor = e->anchor;
  return 1;
}

int psx_ws_prim_is_tagged(void) { return tagged_entry() ? 1 : 0; }

int ws_tagged_anchor(int *anchor) {
  const ScreenTag *e = tagged_entry();
  if (!e) return 0;
  if (anchor) *anchor = e->anchor_x;
  return 1;
}

int ws_screen_tag(WsScreenTag *out) {
  if (ws_mode != 1 || ws_xnum == ws_xden || ws_native_scene() || gpu_ws_present_native_43()) return 0;
  if (s_gpu.gp0_cmd_source_addr == GP0_SOURCE_UNKNOWN) return 0;
  ScreenTag *e = tags.screen_tags.find(psx_gpu_packet_key(s_gpu.gp0_cmd_source_addr - 4), kProbes);
  if (!e || !fresh(e->frame) || !e->guard) return 0;
  const int n = s_gpu.gp0_words_needed;
  if ((int)e->words != n || e->hash != ws_packet_hash(s_gpu.gp0_cmd_buf, n)) return 0;
  if (out) {
    out->anchor = e->anchor_x;
    out->tile_pitch = e->period;
    out->repeat_width = e->tile_width;
    out->stretch_left = e->stretch_left;
    out->stretch_right = e->stretch_right;
    out->left_anchor = e->left_anchor;
    out->right_anchor = e->right_anchor;
  }
  return 1;
}

int ws_primitive_world_role(void) {
  const RoleTag *e = fresh_role();
  return e && e->world ? 1 : 0;
}

int ws_primitive_hud_role(int *anchor) {
  const RoleTag *e = fresh_role();
  if (!e) return 0;
  if (anchor) *anchor = e->anchor;
  return 1;
}

int ws_screen_mask_tagged(void) { return match(tags.screen_mask, nullptr) ? 1 : 0; }
int ws_reveal_clear_tagged(void) { return match(tags.reveal_clear, nullptr) ? 1 : 0; }
int ws_feedback_rect_tagged(void) { return match(tags.feedback_rect, nullptr) ? 1 : 0; }

int ws_radial_mask_strength(float *strength) {
  const GuardedTag *e = match(tags.radial_mask, nullptr);
  if (!e) return 0;
  if (strength) *strength = e->strength;
  return 1;
}

int ws_repeat_rect_period(int *period) {
  const GuardedTag *e = match(tags.repeat_rect, nullptr);
  if (!e) return 0;
  if (period) *period = (int)e->value;
  return 1;
}

int ws_background_tags_fresh(void) { return tags.background_used && fresh(tags.background_frame) ? 1 : 0; }

// The background class's lookup: RAM packets below 2 MB only.
int ws_background_tag_hit(void) {
  const uint32_t s = s_gpu.gp0_cmd_source_addr;
  if (s == GP0_SOURCE_UNKNOWN || (s & kPhys) >= 0x00200000u) return 0;
  return match(tags.background, &background_stats) ? 1 : 0;
}

namespace {
TagTables saved_tags;  // the render-pass checkpoint's copy
}  // namespace

void ws_tags_checkpoint_save(void) { saved_tags = tags; }

void ws_tags_checkpoint_restore(void) { tags = saved_tags; }

void ws_tag_tables_clear(void) {
  tags.hud_anchor.clear();
  tags.background.clear();
  tags.reveal_clear.clear();
  tags.screen_mask.clear();
  tags.radial_mask.clear();
  tags.repeat_rect.clear();
  tags.feedback_rect.clear();
  tags.background_used = 0;
  tags.background_frame = 0;
}
