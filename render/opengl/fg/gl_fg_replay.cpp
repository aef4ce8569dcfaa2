// render/opengl/fg/gl_fg_replay.cpp — a generated frame drawn by replaying the
// render records of a real frame into the generation surfaces, every
// triangle that can be followed moved to where it is at the generated
// frame's phase: in full, over a copy of the real picture, or (after the
// depth reprojection drew the background) only the screen elements and
// objects that move on their own.
//
// Index: positions; render state; records; the replay.
//
// Render thread only, between the tick's target swap and its restore: every
// draw goes to the generation surfaces through the renderer's own
// operations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/framegen/fg/fg_classify.h"
#include "render/opengl/batches/gl_batch.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gl_backend.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hiw/gl_hiw.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_exec/gl_rt_exec.h"
#include "render/opengl/wide/gl_wide.h"

namespace {

constexpr float kHudTolerance = 24.0f;
constexpr float kObjectMaxW = 96.0f, kObjectMaxH = 64.0f;

// ---- positions ----

bool whole(float v) { return v == std::floor(v); }

// A triangle record's vertex positions live at these word pairs.
int vertex_stride(int op) {
  switch (op) {
    case kOpFlatTri: return 2;
    case kOpGouraudTri: return 3;
    case kOpTexTri: return 4;
    default: return 5;  // shaded textured
  }
}

void drop_pending() { gl_draw.pc_valid = gl_draw.pq_valid = gl_draw.pz_valid = gl_draw.puv_valid = 0; }

// Draws one recorded triangle at the given positions (VRAM coordinates).
void draw_triangle(int op, const uint8_t *payload, uint32_t bytes, const float x[3], const float y[3]) {
  alignas(8) uint8_t copy[256];
  if (bytes > sizeof copy) return;
  std::memcpy(copy, payload, bytes);
  if (op == kOpProjected) {
    GlProjectedVertex tri[3];
    std::memcpy(tri, copy, sizeof tri);
    for (int j = 0; j < 3; ++j) tri[j].x = double(x[j]) * tri[j].w, tri[j].y = double(y[j]) * tri[j].w;
    std::memcpy(copy, tri, sizeof tri);
    rth_execute(op, copy, bytes);
    return;
  }
  int32_t *w = reinterpret_cast<int32_t *>(copy);
  const int stride = vertex_stride(op);
  const bool exact = !gl_draw.pz_valid && whole(x[0]) && whole(x[1]) && whole(x[2]) && whole(y[0]) &&
                     whole(y[1]) && whole(y[2]);
  if (!exact) {
    int32_t fx[6];
    for (int j = 0; j < 3; ++j) {
      fx[2 * j] = int32_t(std::lrint(double(x[j]) * 65536.0));
      fx[2 * j + 1] = int32_t(std::lrint(double(y[j]) * 65536.0));
    }
    GL_BACKEND.set_precise_triangle(1, fx[0], fx[1], fx[2], fx[3], fx[4], fx[5]);
  }
  for (int j = 0; j < 3; ++j) {
    w[stride * j] = int32_t(std::lrint(x[j]));
    w[stride * j + 1] = int32_t(std::lrint(y[j]));
  }
  rth_execute(op, copy, bytes);
}

// Objects-only replay after the reprojection drew the background: where a
// follower that moves on its own is at fraction s, or false when it is not
// redrawn. views_seen: a view's first static triangle has been passed.
bool object_position(int op, const FgPrim &p, uint32_t pi, double s, unsigned &views_seen, float x[3], float y[3]) {
  const FgVertexClass *c = glfg.verts + 3 * pi;
  int v = c[0].view >= 0 ? c[0].view : c[1].view >= 0 ? c[1].view : c[2].view;
  if (v < 0 || v > 3) v = 4;
  if (!(views_seen & (1u << v))) {
    if (c[0].cls == kFgStatic || c[1].cls == kFgStatic || c[2].cls == kFgStatic) views_seen |= 1u << v;
    return false;
  }
  if (op != kOpTexTri && op != kOpShadedTexTri && op != kOpProjected) return false;
  FgPrimList one{const_cast<FgPrim *>(&p), 1, 1};
  if (!rp_is_car(&one, 0, &glfg.fit, c)) return false;
  const float bw = std::max({p.sx[0], p.sx[1], p.sx[2]}) - std::min({p.sx[0], p.sx[1], p.sx[2]});
  const float bh = std::max({p.sy[0], p.sy[1], p.sy[2]}) - std::min({p.sy[0], p.sy[1], p.sy[2]});
  if (bw > kObjectMaxW || bh > kObjectMaxH) return false;
  for (int j = 0; j < 3; ++j) {
    const float vx = p.v[3 * j], vy = p.v[3 * j + 1], vz = p.v[3 * j + 2], H = p.h[j];
    const float zi = float((vz - c[j].z) * s + c[j].z);
    if (!(vz >= 1.0f) || !(zi >= 1.0f)) return false;
    const float xi = float((vx - c[j].x) * s + c[j].x), yi = float((vy - c[j].y) * s + c[j].y);
    x[j] = p.sx[j] + H * (xi / zi - vx / vz);
    y[j] = p.sy[j] + H * (yi / zi - vy / vz);
  }
  return true;
}

// Where the replay takes vertex positions from: 0 the recorded ones, 1 the
// camera placement (with the HUD blend), 2 the recorded ones blended for
// the HUD while the reprojection draws the world.
int place_vertices(const FgFrameList &other, const FgFrameList &S, double s, bool objects_only, bool have_classes,
                   const uint8_t *needle, uint32_t needle_n) {
  const uint32_t np = S.prims.count;
  // Grown here too: the planner grows them only for a usable fit's probe,
  // and a forced sequence runs on a failed fit as well.
  if (!objects_only && have_classes && fg_positions_ensure(np)) {
    fg_cam_place(&S.prims, &glfg.fit, glfg.verts, s, glfg.px, glfg.py, glfg.margin);
    fg_hud_lerp(&S.prims, &other.prims, 1.0 - s, glfg.px, glfg.py, kHudTolerance);
    return 1;
  }
  if (objects_only && needle && needle_n == np && fg_positions_ensure(np)) {
    for (uint32_t i = 0; i < 3 * np; ++i) glfg.px[i] = S.prims.p[i / 3].sx[i % 3], glfg.py[i] = S.prims.p[i / 3].sy[i % 3];
    fg_hud_lerp(&S.prims, &other.prims, 1.0 - s, glfg.px, glfg.py, kHudTolerance);
    return 2;
  }
  return 0;
}

// ---- render state ----

// The renderer state the frame started from, written back without calling
// a setter; the wide drawing target is the wide generation surface when the
// frame drew into its own display buffer's surface, else none.
void restore_snapshot(const FgFrameList &S, unsigned wide_fbo) {
  const int32_t *s = S.state;
  gl_draw.semi_en = s[0];
  gl_draw.semi_mode = s[1];
  gl_coherence.mask_set = s[2];
  gl_coherence.mask_check = s[3];
  gl_draw.tw_mask_x = s[4];
  gl_draw.tw_mask_y = s[5];
  gl_draw.tw_off_x = s[6];
  gl_draw.tw_off_y = s[7];
  gl_draw.mod_r = s[8];
  gl_draw.mod_g = s[9];
  gl_draw.mod_b = s[10];
  gl_draw.mod_raw = s[11];
  gl_coherence.area_x1 = s[12];
  gl_coherence.area_y1 = s[13];
  gl_coherence.area_x2 = s[14];
  gl_coherence.area_y2 = s[15];
  gl_coherence.off_x = s[16];
  gl_coherence.off_y = s[17];
  gl_wide.cur_base = s[19];
  gl_wide.cur = s[18] && s[19] == S.disp_x ? wide_fbo : 0;
  gl_wide.view_enabled = s[20];
  gl_wide.view_shift = s[21];
  gl_wide.view_pad_left = s[22];
  gl_wide.view_pad_right = s[23];
  glrx.rths_flat_bd = s[24];
  glrx.rths_vp_w = s[25];
  glrx.rths_bg_full = s[26];
}

// ---- records ----

// What one replay keeps from record to record.
struct Replay {
  const FgFrameList &S;
  double s;
  bool objects_only, have_classes;
  int mode;
  const uint8_t *needle;
  unsigned wide_fbo;
  unsigned views_seen = 0;
  bool drawn = false;
};

void replay_triangle(Replay &r, uint32_t index, uint16_t op, const uint8_t *payload, uint32_t bytes) {
  const FgFrameList &S = r.S;
  const FgPrim *p = fg_list_prim(&S, index);
  if (!p) {
    drop_pending();
    return;
  }
  const uint32_t pi = uint32_t(p - S.prims.p);
  float x[3], y[3];
  bool ok = true;
  if (r.objects_only && !(r.mode == 2 && r.needle[pi])) {
    ok = r.have_classes && object_position(op, *p, pi, r.s, r.views_seen, x, y);
  } else {
    for (int j = 0; j < 3; ++j) {
      x[j] = r.mode ? glfg.px[3 * pi + j] : p->sx[j];
      y[j] = r.mode ? glfg.py[3 * pi + j] : p->sy[j];
      ok = ok && std::isfinite(x[j]);
    }
  }
  for (int j = 0; j < 3; ++j) x[j] += float(S.disp_x), y[j] += float(S.disp_y);
  if (ok) draw_triangle(op, payload, bytes, x, y);
  drop_pending();
  r.drawn = true;
}

void replay_other(Replay &r, uint16_t op, const uint8_t *payload, uint32_t bytes) {
  const FgFrameList &S = r.S;
  const GlCoherence &c = gl_coherence;
  const bool inside = !r.objects_only && c.area_x2 >= S.disp_x && S.disp_x + S.disp_w > c.area_x1 &&
                      c.area_y2 >= S.disp_y && c.area_y1 < S.disp_y + S.disp_h;
  int32_t w[5] = {};
  std::memcpy(w, payload, std::min<uint32_t>(bytes, sizeof w));
  switch (op) {
    case kOpPrecise: break;  // replay places its own positions
    case kOpFill:
      // Fills before the first redrawn draw are already in the base image.
      if (!r.objects_only && r.drawn && w[0] < S.disp_x + S.disp_w && w[0] + w[2] > S.disp_x &&
          w[1] < S.disp_y + S.disp_h && w[1] + w[3] > S.disp_y)
        rth_execute(op, payload, bytes);
      break;
    case kOpFlatRect:
    case kOpTexRect:
    case kOpTexRectScaled:
    case kOpLine:
    case kOpShadedLine:
      if (inside) rth_execute(op, payload, bytes);
      r.drawn = true;
      break;
    case kOpWideTarget:
      // Only the frame's own display buffer has a generation surface; the
      // real surfaces of other buffers never take generated pixels.
      gl_flush_batches(kSitePresent);
      gl_wide.cur_base = w[0];
      gl_wide.cur = w[0] == S.disp_x ? r.wide_fbo : 0;
      break;
    case kOpWideClear:
    case kOpWideClearMargins:
      if (!r.objects_only && r.wide_fbo && w[0] == S.disp_x) rth_execute(op, payload, bytes);
      break;
    default: rth_execute(op, payload, bytes); break;  // state, drawing area and offset, wide view and scene flags
  }
}

}  // namespace

// ---- the replay ----

void fg_replay(const FgFrameList &other, const FgFrameList &S, double s, unsigned wide_fbo) {
  std::memset(glfg.margin, 0, sizeof glfg.margin);
  const bool objects_only = fg_replay_objects_only() != 0;
  const uint32_t np = S.prims.count;
  const bool have_classes = glfg.verts && glfg.verts_cap >= 3 * np && glfg.fit.prims == np;
  uint32_t needle_n = 0;
  const uint8_t *needle = rp_needle(&needle_n);
  const int mode = place_vertices(other, S, s, objects_only, have_classes, needle, needle_n);
  Replay r{S, s, objects_only, have_classes, mode, needle, wide_fbo};
  restore_snapshot(S, wide_fbo);
  drop_pending();
  for (uint32_t i = 0; i < S.count; ++i) {
    const uint8_t *rec = S.data + S.offsets[i];
    uint16_t op, flags;
    uint32_t bytes;
    std::memcpy(&op, rec, 2);
    std::memcpy(&flags, rec + 2, 2);
    std::memcpy(&bytes, rec + 4, 4);
    const uint8_t *payload = rec + 8;
    glrx.rthx_prim = flags & 1;
    glrx.rthx_tagged = (flags >> 1) & 1;
    glrx.rthx_backdrop = (flags >> 2) & 3;
    if (fg_op_is_triangle(op))
      replay_triangle(r, i, op, payload, bytes);
    else
      replay_other(r, op, payload, bytes);
  }
  glrx.rthx_prim = glrx.rthx_tagged = glrx.rthx_backdrop = 0;
  gl_flush_batches(kSitePresent);
  hiw_flush_rule();
}
