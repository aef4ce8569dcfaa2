// plugins/kesto/kesto_collision_boxes_plugin.cpp — "kesto.collision_boxes":
// the game's collision volumes drawn over the picture. Hit boxes of the
// hero, the rig, enemies, bosses, projectiles, hazards, objects and
// triggers as wireframe boxes, warp zones as translucent filled boxes,
// built each frame as GPU primitives in mod memory and linked into the
// game's own ordering table, so every renderer draws them.
#include "plugins/kesto/kesto_collision_boxes.h"

#include <algorithm>
#include <cmath>

#include "gte/gte.h"
#include "mods/mod_plugins.h"
#include "mods/mod_runtime.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace qv::plugins::kesto {
namespace {

// Smallest camera depth that gets projected. It keeps the division by z in project() away from
// zero and from points behind the camera.
constexpr float kNear = 64;

struct Vec {
  float x, y, z;
};

// Rotates, then translates, a world point into camera space. The products are summed in 64 bits
// because a world coordinate times a 4096-scaled factor can pass 32 bits. With r[0] = 4096, the
// other factors of the row 0 and t[0] = 50, an x of 100 gives 150.
Vec camera_point(const BoxView &v, const BoxPoint &p) {
  const int64_t x = int64_t(v.r[0]) * p.x + int64_t(v.r[1]) * p.y + int64_t(v.r[2]) * p.z;
  const int64_t y = int64_t(v.r[3]) * p.x + int64_t(v.r[4]) * p.y + int64_t(v.r[5]) * p.z;
  const int64_t z = int64_t(v.r[6]) * p.x + int64_t(v.r[7]) * p.y + int64_t(v.r[8]) * p.z;
  return {float(x) / 4096.0f + float(v.t[0]), float(y) / 4096.0f + float(v.t[1]), float(z) / 4096.0f + float(v.t[2])};
}

struct Screen {
  float x, y;
};
// Perspective division; c.z must be at least kNear, which add_box ensures before each call. With h
// = 300, ofx = 160, x = 100 and z = 200 the screen x is 150 + 160 = 310.
Screen project(const BoxView &v, const Vec &c) { return {c.x * v.h / c.z + v.ofx, c.y * v.h / c.z + v.ofy}; }

// One bit for each side of the clip rectangle the point lies beyond, 0 when it is inside. A point
// exactly on an edge counts as inside, so a point moved onto an edge loses that edge's bit.
int outcode(const BoxView &v, Screen p) {
  return (p.x < v.left ? 1 : 0) | (p.x > v.right ? 2 : 0) | (p.y < v.top ? 4 : 0) | (p.y > v.bottom ? 8 : 0);
}

// Cohen-Sutherland; false when the segment is outside or still undecided
// after 8 rounds.
bool clip_segment(const BoxView &v, Screen &a, Screen &b) {
  int ca = outcode(v, a), cb = outcode(v, b);
  for (int round = 0; round < 8; ++round) {
    // A shared bit means both ends lie beyond the same side. Past this test the ends differ in the
    // bit handled below, so dx or dy, whichever divides there, is not zero.
    if (ca & cb) return false;
    if (!(ca | cb)) return true;
    const bool first = ca != 0;
    Screen &p = first ? a : b;
    const int code = first ? ca : cb;
    // Taken before p is overwritten, since p refers to a or b. With left = 0, a = (-10, 0) and b =
    // (10, 20), the end a moves to (0, 10).
    const float dx = b.x - a.x, dy = b.y - a.y;
    if (code & 1) {
      p = {v.left, a.y + dy * (v.left - a.x) / dx};
    } else if (code & 2) {
      p = {v.right, a.y + dy * (v.right - a.x) / dx};
    } else if (code & 4) {
      p = {a.x + dx * (v.top - a.y) / dy, v.top};
    } else {
      p = {a.x + dx * (v.bottom - a.y) / dy, v.bottom};
    }
    (first ? ca : cb) = outcode(v, p);
  }
  return false;
}

int16_t to16(float f) { return int16_t(int32_t(f)); }

// Sutherland-Hodgman against one edge of the rectangle.
int clip_polygon_edge(const Screen *in, int n, Screen *out, int edge, const BoxView &v) {
  // Edges are numbered 0 left, 1 right, 2 top, 3 bottom, and each includes its boundary, as
  // outcode() does.
  const auto inside = [&](Screen p) {
    switch (edge) {
      case 0: return p.x >= v.left;
      case 1: return p.x <= v.right;
      case 2: return p.y >= v.top;
      default: return p.y <= v.bottom;
    }
  };
  // Called when exactly one of the two points is inside this edge, so the divisor is never zero.
  const auto cross = [&](Screen a, Screen b) {
    float t;
    switch (edge) {
      case 0: t = (v.left - a.x) / (b.x - a.x); break;
      case 1: t = (v.right - a.x) / (b.x - a.x); break;
      case 2: t = (v.top - a.y) / (b.y - a.y); break;
      default: t = (v.bottom - a.y) / (b.y - a.y); break;
    }
    return Screen{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  };
  int m = 0;
  for (int i = 0; i < n; ++i) {
    // Walks the polygon's sides from prev to cur; the modulo pairs vertex 0 with the last one to
    // close the outline. A side that enters adds the crossing and then cur, a side that leaves
    // adds the crossing alone, which keeps the vertices in order.
    const Screen cur = in[i], prev = in[(i + n - 1) % n];
    const bool ci = inside(cur), pi = inside(prev);
    if (ci) {
      if (!pi && m < 8) out[m++] = cross(prev, cur);
      if (m < 8) out[m++] = cur;
    } else if (pi && m < 8) {
      out[m++] = cross(prev, cur);
    }
  }
  return m;
}

// Corner numbers are bit sets: bit 0 takes x from hi, bit 1 y, bit 2 z. Face f is perpendicular to
// axis f / 2, on the lo side when f is even and the hi side when odd. Each row goes around the
// outline, as the polygon clipper and the triangle fan need.
constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

}  // namespace

// Transforms the eight corners once, then draws edges and, if asked, faces from them. Results are
// appended to the store, so one frame's boxes accumulate until clear(); whatever exceeds the
// store's limits is dropped.
void add_box(const BoxView &view, BoxPoint lo, BoxPoint hi, uint32_t colour, bool filled, BoxStore &store) {
  Vec c[8];
  for (int i = 0; i < 8; ++i)
    c[i] = camera_point(view, {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  for (int i = 0; i < 8; ++i) {
    for (int b : {1, 2, 4}) {
      // Starting just from corners whose bit b is clear visits each edge once: 8 corners times 3
      // axes, halved, gives 12.
      if (i & b) continue;
      Vec a = c[i], e = c[i | b];
      // An edge wholly in front of the near plane is dropped. After this at most one end needs
      // moving, and the two depths differ, so to_near does not divide by zero.
      if (a.z < kNear && e.z < kNear) continue;
      const auto to_near = [](Vec &p, const Vec &q) {
        const float t = (kNear - p.z) / (q.z - p.z);
        p = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, kNear};
      };
      if (a.z < kNear) to_near(a, e);
      if (e.z < kNear) to_near(e, a);
      Screen sa = project(view, a), se = project(view, e);
      if (!clip_segment(view, sa, se) || store.line_count >= BoxStore::kMaxLines) continue;
      store.lines[store.line_count++] = {to16(sa.x), to16(sa.y), to16(se.x), to16(se.y), colour};
    }
  }
  if (!filled) return;
  // Halves each colour channel; the mask removes the bit that the shift carries in from the
  // channel above. 0xFF8040 becomes 0x7F4020.
  const uint32_t face_colour = (colour >> 1) & 0x7F7F7F;
  for (int f = 0; f < 6; ++f) {
    const int axis = f / 2;
    const float side = f % 2 == 0 ? -1.0f : 1.0f;
    const Vec &first = c[kFaces[f][0]];
    // Dot product of the face's outward normal in camera space, which is column `axis` of the
    // rotation times `side`, with a corner of the face seen from the camera at the origin.
    // Negative means the face looks back at the camera.
    const float facing = side * (float(view.r[axis]) * first.x + float(view.r[3 + axis]) * first.y +
                                 float(view.r[6 + axis]) * first.z);
    if (!(facing < 0)) continue;
    bool near_ok = true;
    // Faces are not cut at the near plane as the edges are: one corner nearer than kNear drops the
    // whole face, and its outline may remain.
    for (int k = 0; k < 4; ++k) near_ok = near_ok && c[kFaces[f][k]].z >= kNear;
    if (!near_ok) continue;
    // Eight entries are enough, because cutting a convex four-sided face by four edges adds at
    // most one vertex per edge.
    Screen poly[8], next[8];
    int n = 4;
    for (int k = 0; k < 4; ++k) poly[k] = project(view, c[kFaces[f][k]]);
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
      n = clip_polygon_edge(poly, n, next, edge, view);
      std::copy(next, next + n, poly);
    }
    // Splits the clipped polygon into a fan around vertex 0, n - 2 triangles for n vertices, so at
    // most 6 per face. Fewer than 3 vertices give none.
    for (int k = 1; k + 1 < n && store.triangle_count < BoxStore::kMaxTriangles; ++k)
      store.triangles[store.triangle_count++] = {{to16(poly[0].x), to16(poly[k].x), to16(poly[k + 1].x)},
                                                 {to16(poly[0].y), to16(poly[k].y), to16(poly[k + 1].y)},
                                                 face_colour};
  }
}

}  // namespace qv::plugins::kesto

namespace {
using namespace qv::plugins::kesto;

constexpr const char *kPackage = "kesto.debug.collision-boxes", *kFeature = "collision_boxes";
// Holds a completely full store: 4096 lines of 16 bytes and 512 triangles of 20, plus the 8-byte
// blending packet, take 75784 bytes.
constexpr uint32_t kArenaBytes = 75840;
constexpr uint32_t kSlotColours[3] = {0x3030FF, 0x00E0FF, 0x40FF40};
constexpr uint32_t kBodyColour = 0xFFFFFF;
constexpr uint32_t kWarpPalette[6] = {0xFF8040, 0xC08080, 0x80C0C0, 0xFFFF40, 0xFF40FF, 0x0080FF};
// Half width, vertical offset of the centre and half height, indexed by warp kind. Kind 0 spans y
// - 4000 to y and kind 1 spans y - 400 to y, so each shape ends at the warp's own y.
constexpr int32_t kWarpShapes[3][3] = {{300, -2000, 2000}, {200, -200, 200}, {2000, -2000, 2000}};  // W, Y, V
// Maps each of the game's 13 object lists to an index into CollisionBoxesState::show. The order
// must match kCategories in the activation; category 4 is absent because bosses are recognised by
// type.
constexpr int kListCategories[13] = {1, 2, 3, 3, 7, 8, 8, 5, 6, 9, 9, 9, 9};
constexpr uint32_t kBossTypes[] = {50, 180, 191, 212, 216, 228, 234};
constexpr uint32_t kWarpType = 25;
constexpr uint32_t kHitBoxPool = 0x7D818, kHitBoxRecords = 240, kHitBoxBytes = 32;
// Limits on guest-supplied counts and list lengths, so that damaged or circular data cannot hold
// up the frame.
constexpr uint32_t kMaxNodes = 256, kMaxHitBoxes = 64, kMaxWarps = 2048;

struct CollisionBoxesState {
  bool enabled = false;
  bool show[10] = {};
  bool show_warps = true, show_destinations = true;
  uint32_t arena[2] = {0, 0};
};
CollisionBoxesState s;
BoxStore s_store;

void kesto_collision_boxes_activate() {
  s.enabled = false;
  constexpr const char *kCategories[10] = {nullptr,
                                           "show_tavik",
                                           "show_rig",
                                           "show_enemies",
                                           "show_bosses",
                                           "show_tavik_projectiles",
                                           "show_enemy_projectiles",
                                           "show_hazards",
                                           "show_objects",
                                           "show_triggers"};
  s.show[0] = false;
  // Categories 1 to 6 default to shown, 7 to 9 to hidden.
  for (int i = 1; i < 10; ++i) s.show[i] = option_flag(kPackage, kFeature, kCategories[i], i < 7);
  s.show_warps = option_flag(kPackage, kFeature, "show_warps", true);
  s.show_destinations = option_flag(kPackage, kFeature, "show_destinations", true);
  // The arenas are allocated once and kept across activations. Drawing stays off unless both
  // exist, as frames alternate between them.
  if (!s.arena[0] || !s.arena[1]) {
    s.arena[0] = psx_mod_alloc_gpu_dma_memory(kArenaBytes, 4);
    s.arena[1] = psx_mod_alloc_gpu_dma_memory(kArenaBytes, 4);
  }
  if (!s.arena[0] || !s.arena[1]) {
    s.arena[0] = s.arena[1] = 0;
    psx_mod_counter_add("kesto.collision_boxes.no_arena", 1);
    return;
  }
  s.enabled = true;
}

void kesto_collision_boxes_session_reset() { s.enabled = false; }

// Positions are stored with 12 fraction bits; the shift gives whole world units, so 8192 becomes
// 2. The conversion to signed comes first so that negative coordinates stay negative.
BoxPoint node_position(uint32_t node) {
  return {int32_t(psx_mod_read_word(node + 44)) >> 12, int32_t(psx_mod_read_word(node + 48)) >> 12,
          int32_t(psx_mod_read_word(node + 52)) >> 12};
}
BoxPoint corner_at(uint32_t address) {
  return {int32_t(psx_mod_read_word(address)) >> 12, int32_t(psx_mod_read_word(address + 4)) >> 12,
          int32_t(psx_mod_read_word(address + 8)) >> 12};
}

void add_warps(const BoxView &view) {
  const uint32_t table = psx_mod_read_word(addr::kWarpTable);
  if (!valid_pointer(table)) return;
  const uint32_t count = psx_mod_read_word(table), entries = psx_mod_read_word(table + 4);
  if (count < 1 || count > kMaxWarps || !valid_pointer(entries)) return;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = entries + 48 * i;
    // Checks the last word this loop may read from the 48-byte entry, and gives up on the rest of
    // the table once entries leave RAM.
    if (!valid_pointer(e + 44)) return;
    if (psx_mod_read_half(e + 12) != kWarpType) continue;
    const uint32_t object = psx_mod_read_word(e + 8);
    // A warp with a live object follows that object's position. The fallback coordinates in the
    // entry are used unshifted, as whole units.
    const BoxPoint p = valid_pointer(object) ? node_position(object)
                                             : BoxPoint{int32_t(psx_mod_read_word(e + 32)), int32_t(psx_mod_read_word(e + 36)),
                                                        int32_t(psx_mod_read_word(e + 40))};
    const uint32_t colour = kWarpPalette[psx_mod_read_word(e + 4) % 6];
    const int32_t kind = read_signed_half(e + 14);
    // Kinds 0 to 2 are drawn filled from kWarpShapes. Higher kinds are destinations, drawn as
    // 500-unit wireframe cubes, and negative kinds draw nothing.
    if (kind >= 0 && kind <= 2) {
      const int32_t w = kWarpShapes[kind][0], y = kWarpShapes[kind][1], v = kWarpShapes[kind][2];
      add_box(view, {p.x - w, p.y + y - v, p.z - w}, {p.x + w, p.y + y + v, p.z + w}, colour, true, s_store);
    } else if (kind >= 3 && s.show_destinations) {
      add_box(view, {p.x - 250, p.y - 500, p.z - 250}, {p.x + 250, p.y, p.z + 250}, colour, false, s_store);
    }
  }
}

// Accepts just the start of one of the 240 records, in any address segment. 0x8007D838 is physical
// 0x7D838, 32 bytes into the pool, hence record 1; 0x8007D83C is refused.
bool in_hit_box_pool(uint32_t record) {
  const uint32_t phys = physical(record);
  return phys >= kHitBoxPool && phys < kHitBoxPool + kHitBoxRecords * kHitBoxBytes && (phys - kHitBoxPool) % kHitBoxBytes == 0;
}

void add_entity(const BoxView &view, uint32_t node, uint32_t entity, int category) {
  for (uint32_t slot = 0; slot < 3; ++slot) {
    // The count is a signed byte, so a negative one draws nothing. The record pointer is checked
    // again before each box, because the next one comes from the record's first word.
    int32_t n = int8_t(psx_mod_read_byte(entity + 781 + slot));
    n = std::min<int32_t>(n, kMaxHitBoxes);
    uint32_t record = psx_mod_read_word(entity + 792 + 4 * slot);
    for (int32_t j = 0; j < n && in_hit_box_pool(record); ++j) {
      add_box(view, corner_at(record + 8), corner_at(record + 20), kSlotColours[slot], false, s_store);
      record = psx_mod_read_word(record);
    }
  }
  if (category != 1) return;
  // Category 1 also gets a body box, standing on the node's position: half the width to each side
  // in x and z, and the height towards smaller y.
  const int32_t w = read_signed_half(entity + 472) / 2, h = read_signed_half(entity + 454);
  const BoxPoint p = node_position(node);
  add_box(view, {p.x - w, p.y - h, p.z - w}, {p.x + w, p.y, p.z + w}, kBodyColour, false, s_store);
}

void add_object_lists(const BoxView &view) {
  for (uint32_t list = 0; list < 13; ++list) {
    uint32_t node = psx_mod_read_word(addr::kObjectLists + 4 * list);
    // The step in the loop header also runs after `continue`, so a skipped entity does not end the
    // walk.
    for (uint32_t walked = 0; walked < kMaxNodes && valid_pointer(node); ++walked, node = psx_mod_read_word(node + 4)) {
      const uint32_t entity = psx_mod_read_word(node + 16);
      if (!valid_pointer(entity)) continue;
      const uint32_t type = psx_mod_read_half(entity + 10);
      // Warp objects are left to add_warps, which draws them from the warp table.
      if (type == kWarpType) continue;
      const bool boss = std::find(std::begin(kBossTypes), std::end(kBossTypes), type) != std::end(kBossTypes);
      // A boss type overrides the category of the list it is found in, so show_bosses decides for
      // it wherever it is linked.
      const int category = boss ? 4 : kListCategories[list];
      if (!s.show[category] || (psx_mod_read_half(entity + 4) & 0x200) || !(psx_mod_read_word(entity + 400) & 0x40))
        continue;
      add_entity(view, node, entity, category);
    }
  }
}

// Links each stored primitive into the ordering-table slot, in arena
// memory; stops at once when a packet would pass the arena's end.
void emit(uint32_t slot, uint32_t arena) {
  uint32_t at = arena;
  const uint32_t end = arena + kArenaBytes;
  // Puts a packet at the front of the slot's chain: its tag takes the length without the tag word
  // and the old head's address, then the slot points to it. Packets are therefore processed in
  // reverse order of linking, so the faces linked after the lines are drawn before them and the
  // lines stay on top.
  const auto link = [&](uint32_t words) {
    const uint32_t head = psx_mod_read_word(slot);
    psx_mod_write_word(at, (words - 1) << 24 | (head & 0xFFFFFF));
    psx_mod_write_word(slot, (head & 0xFF000000u) | (at & 0xFFFFFF));
  };
  const auto xy = [](int16_t x, int16_t y) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16; };
  for (uint32_t i = 0; i < s_store.line_count; ++i, at += 16) {
    if (end - at < 16) return;
    const BoxLine &l = s_store.lines[i];
    link(4);
    psx_mod_write_word(at + 4, l.colour | 0x40000000u);
    psx_mod_write_word(at + 8, xy(l.x0, l.y0));
    psx_mod_write_word(at + 12, xy(l.x1, l.y1));
  }
  for (uint32_t i = 0; i < s_store.triangle_count; ++i, at += 20) {
    if (end - at < 20) return;
    const BoxTriangle &t = s_store.triangles[i];
    link(5);
    psx_mod_write_word(at + 4, t.colour | 0x22000000u);
    for (uint32_t k = 0; k < 3; ++k) psx_mod_write_word(at + 8 + 4 * k, xy(t.x[k], t.y[k]));
  }
  // Linked last so that the GPU reads it first, setting the blend mode before the triangles
  // arrive.
  if (s_store.triangle_count && end - at >= 8) {
    link(2);
    psx_mod_write_word(at + 4, 0xE1000620u);  // additive semi-transparency for the translucent faces
  }
}

// Rebuilds the overlay from the game's current state, in order: view, boxes into s_store, packets
// into the arena. It returns 0 on each path, so the game's own function still runs.
int kesto_collision_boxes_frame(CPUState *cpu) {
  if (!s.enabled) return 0;
  const uint32_t ot = psx_mod_read_word(addr::kOrderingTable);
  // Frame parity picks the arena, so the packets linked for the previous frame are not overwritten
  // while this frame's are built.
  const uint32_t arena = s.arena[psx_mod_read_word(addr::kFrameParity) & 1];
  const uint32_t camera = psx_mod_read_word(addr::kCameraRecord);
  if (!valid_pointer(ot) || !arena || !valid_pointer(camera)) return 0;
  BoxView view;
  for (int i = 0; i < 9; ++i) view.r[i] = read_signed_half(camera + 2 * uint32_t(i));
  for (int i = 0; i < 3; ++i) view.t[i] = int32_t(psx_mod_read_word(camera + 20 + 4 * uint32_t(i)));
  // GTE control registers 24 and 25 hold the screen offset in 16.16 fixed point, so 0x00A00000
  // reads as 160.0; register 26 is the projection distance, an unsigned halfword.
  view.ofx = float(int32_t(gte_read_ctrl(cpu, 24))) / 65536.0f;
  view.ofy = float(int32_t(gte_read_ctrl(cpu, 25))) / 65536.0f;
  view.h = float(gte_read_ctrl(cpu, 26) & 0xFFFF);
  const int32_t width = read_signed_half(addr::kScreenWidth), height = read_signed_half(addr::kScreenHeight);
  if (!(view.h > 0) || width < 1 || width > 1024 || height < 1 || height > 512) return 0;
  const float margin = float(std::max(0, psx_mod_widescreen_view_x_margin()));
  // The clip edges are inclusive, hence the - 1 below. A width of 320 with a margin of 50 gives x
  // from -50 to 369.
  view.left = -margin;
  view.right = margin + float(width - 1);
  view.top = 0;
  view.bottom = float(height - 1);

  s_store.clear();
  if (s.show_warps) add_warps(view);
  add_object_lists(view);
  if (s_store.line_count >= BoxStore::kMaxLines) psx_mod_counter_add("kesto.collision_boxes.line_cap", 1);
  emit(ot + 8, arena);
  return 0;
}
}  // namespace

void kesto_register_collision_boxes_plugin() {
  constexpr const char *kId = "kesto.collision_boxes";
  static constexpr uint32_t kGuard[] = {0x27BDFFE0, 0x3C028008};
  psx_mod_register_activation_plugin(kId, kesto_collision_boxes_activate);
  psx_mod_register_session_reset_plugin(kId, kesto_collision_boxes_session_reset);
  psx_mod_register_function_override(kId, addr::kCollisionFrame, kesto_collision_boxes_frame, kGuard, 2, 0);
}
