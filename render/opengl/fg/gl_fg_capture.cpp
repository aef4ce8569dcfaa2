// render/opengl/fg/gl_fg_capture.cpp — frame generation in the render thread's
// executor: recording every drawing record of a frame into rotating frame
// lists, the table of display buffers, the primitives of each closed list,
// and the planner at every real present (health signals, budget, plan,
// camera fit, start of a sequence).
//
// Index: helpers; breaker, estimator, ceiling; recording; closing lists;
// the planner; around the render thread's life.
//
// Lists are reused frame after frame, so steady state allocates nothing. A
// failed allocation loses the recording of a record, never its execution.
// Render thread only (the frame boundary runs the pacer on the emulation
// thread and hands its verdict over in glfg.late).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "render/opengl/hd/gl_hd.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/render_thread/gl_rt_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_exec/gl_rt_cost.h"
#include "render/opengl/rt_exec/gl_rt_exec.h"
#include "render/opengl/wide/gl_wide.h"

GlFgState glfg;

static_assert(int(kFgOpFlatTri) == int(kOpFlatTri) && int(kFgOpProjected) == int(kOpProjected) &&
                  int(kFgOpTexRectScaled) == int(kOpTexRectScaled) && int(kFgOpDither) == int(kOpDither) &&
                  int(kFgOpSource) == int(kOpFgSource) && int(kFgOpWideScene) == int(kOpMode),
              "frame lists read the render ring's opcodes");

namespace {

constexpr uint64_t kListFirstBytes = 1048576;
constexpr uint32_t kListFirstOffsets = 8192;
constexpr uint64_t kRawFirst = 4096;
constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr float kFixed16 = 1.0f / 65536.0f;
constexpr float kSourceMatchPx = 1.5f;
constexpr double kDefaultGuestHz = 59.94;
constexpr double kBudgetFactor = 0.85;
constexpr uint64_t kRecentGenerationNs = 500000000;
constexpr double kCheapReprojectionMs = 3.0;
constexpr double kBackedUpShare = 0.25;  // of a source period spent waiting for the ring
constexpr int kMaxFlipVblanks = 4;

double seconds(uint64_t ns) { return double(ns) / 1e9; }
double guest_rate() {
  const double g = glfg.guest_hz.load(std::memory_order_relaxed);
  return g > 1.0 ? g : kDefaultGuestHz;
}
bool generated_recently(uint64_t now) { return glfg.last_gen_ns && now - glfg.last_gen_ns < kRecentGenerationNs; }

template <typename T, typename C>
bool grow(T *&p, C &cap, uint64_t need, uint64_t first) {
  if (need <= uint64_t(cap)) return true;
  uint64_t c = cap ? cap : first;
  while (c < need) c *= 2;
  T *q = static_cast<T *>(std::realloc(p, size_t(c) * sizeof(T)));
  if (!q) return false;
  p = q;
  cap = C(c);
  return true;
}

// ---- recording ----

bool recorded(int op) {
  return (op >= kOpSemi && op <= kOpFill) || (op >= kOpFlatTri && op <= kOpShadedLine) || op == kOpDrawArea ||
         op == kOpDrawOffset || (op >= kOpWideView && op <= kOpProjected) || op == kOpMode || op == kOpDepthTri ||
         op == kOpDither;
}

void append(FgFrameList &L, int op, int flags, const void *payload, uint32_t n) {
  const uint64_t padded = (uint64_t(n) + 3) & ~uint64_t(3);
  if (!grow(L.data, L.capacity, L.used + 8 + padded, kListFirstBytes) ||
      !grow(L.offsets, L.offsets_capacity, uint64_t(L.count) + 1, kListFirstOffsets))
    return;
  L.offsets[L.count++] = uint32_t(L.used);
  const uint32_t head[2] = {uint32_t(op) | uint32_t(uint16_t(flags)) << 16, n};
  std::memcpy(L.data + L.used, head, sizeof head);
  std::memcpy(L.data + L.used + 8, payload, n);
  L.used += 8 + padded;
}

// The point a record draws at, for finding its buffer: a fill's corner, a
// primitive's drawing area.
bool draw_point(int op, const int32_t *w, int *x, int *y) {
  if (op == kOpFill) {
    *x = w[0];
    *y = w[1];
    return true;
  }
  if ((op >= kOpFlatTri && op <= kOpShadedLine) || op == kOpProjected) {
    *x = gl_coherence.area_x1;
    *y = gl_coherence.area_y1;
    return true;
  }
  return false;
}

void follow_buffer(int op, const int32_t *w) {
  int x = 0, y = 0;
  if (glfg.nbuf == 0 || !draw_point(op, w, &x, &y)) return;
  for (int i = 0; i < glfg.nbuf; ++i) {
    const GlFgRect &b = glfg.buf[i];
    if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) continue;
    if (i == glfg.cur_buf) return;
    if (glfg.cur_buf < 0) {
      fg_list_open();
      glfg.partial = 0;
    } else {
      fg_rotate();
    }
    glfg.cur_buf = i;
    return;
  }
}

void note_triangle(int op, const int32_t *w, uint32_t bytes) {
  GlFgRaw r{};
  const FgFrameList &L = glfg.l[glfg.cur];
  r.record = L.count > 0 ? L.count - 1 : 0;
  float xs[3], ys[3];
  uint32_t d[12];
  int nd = 0;
  auto trailing = [&](int from, int most = 12) {
    for (int k = from; k < from + most && k < int(bytes / 4) && nd < 12; ++k) d[nd++] = uint32_t(w[k]);
  };
  switch (op) {
    case kOpFlatTri:
      for (int i = 0; i < 3; ++i) xs[i] = float(w[2 * i]), ys[i] = float(w[2 * i + 1]);
      d[nd++] = uint32_t(op);
      d[nd++] = uint32_t(w[6]);
      break;
    case kOpGouraudTri:
      for (int i = 0; i < 3; ++i) xs[i] = float(w[3 * i]), ys[i] = float(w[3 * i + 1]);
      d[nd++] = uint32_t(op);
      break;
    case kOpTexTri:
    case kOpShadedTexTri: {
      const int stride = op == kOpTexTri ? 4 : 5;
      for (int i = 0; i < 3; ++i) {
        xs[i] = float(w[stride * i]), ys[i] = float(w[stride * i + 1]);
        d[nd++] = uint32_t(w[stride * i + 2] & 0xFFFF) | uint32_t(w[stride * i + 3]) << 16;
      }
      d[nd++] = uint32_t(op);
      trailing(3 * stride);
      break;
    }
    default: {  // projected: homogeneous vertices, x and y already multiplied by w
      GlProjectedVertex tri[3];
      std::memcpy(tri, w, sizeof tri);
      for (int i = 0; i < 3; ++i) {
        const double iw = tri[i].w != 0.0 ? 1.0 / tri[i].w : 0.0;
        xs[i] = float(tri[i].x * iw);
        ys[i] = float(tri[i].y * iw);
        d[nd++] = (uint32_t(int32_t(std::floor(tri[i].u * 16.0))) & 0xFFFFu) |
                  uint32_t(int32_t(std::floor(tri[i].v * 16.0))) << 16;
      }
      d[nd++] = uint32_t(op);
      // The texture words (page, CLUT x and y, raw); blend and perspective
      // are left out, as a textured triangle's state records are.
      trailing(int(sizeof tri / 4), 4);
      break;
    }
  }
  r.hash = fg_hash(kFnvBasis, d, nd);
  for (int i = 0; i < 3; ++i) {
    r.x[i] = glfg.pc_valid ? float(glfg.pc[2 * i]) * kFixed16 : xs[i];
    r.y[i] = glfg.pc_valid ? float(glfg.pc[2 * i + 1]) * kFixed16 : ys[i];
  }
  if (glfg.src_valid) {
    bool match = true;
    for (int i = 0; i < 3 && match; ++i)
      match = std::fabs(r.x[i] - float(glfg.src[3 + 2 * i])) <= kSourceMatchPx &&
              std::fabs(r.y[i] - float(glfg.src[4 + 2 * i])) <= kSourceMatchPx;
    if (match) {
      for (int i = 0; i < 3; ++i) r.src_keys[i] = uint32_t(glfg.src[i]);
      for (int i = 0; i < 12; ++i) r.src[i] = float(glfg.src[9 + i]);
    }
  }
  if (glfg.dz_valid)
    for (int i = 0; i < 3; ++i) r.depth[i] = glfg.dz[i] < 1.0f ? 0.0f : glfg.dz[i];
  r.area[0] = gl_coherence.area_x1;
  r.area[1] = gl_coherence.area_y1;
  r.area[2] = gl_coherence.area_x2;
  r.area[3] = gl_coherence.area_y2;
  if (grow(glfg.raw, glfg.rawcap, uint64_t(glfg.nraw) + 1, kRawFirst)) glfg.raw[glfg.nraw++] = r;
  glfg.pc_valid = glfg.dz_valid = glfg.src_valid = 0;
}

// The renderer state a frame starts from, as replay restores it.
void snapshot_state(int32_t *s) {
  const GlDrawState &d = gl_draw;
  const GlCoherence &c = gl_coherence;
  const int32_t v[kFgStateWords] = {d.semi_en, d.semi_mode, c.mask_set, c.mask_check, d.tw_mask_x, d.tw_mask_y,
                                    d.tw_off_x, d.tw_off_y, d.mod_r, d.mod_g, d.mod_b, d.mod_raw, c.area_x1,
                                    c.area_y1, c.area_x2, c.area_y2, c.off_x, c.off_y,
                                    // The wide drawing target (its base, -1 without one), the wide
                                    // view and the widescreen engine's frame-wide answers.
                                    gl_wide.cur ? 1 : 0, gl_wide.cur ? gl_wide.cur_base : -1,
                                    gl_wide.view_enabled, gl_wide.view_shift, gl_wide.view_pad_left,
                                    gl_wide.view_pad_right, gl_ws_flat_backdrop_enabled(),
                                    gl_ws_local_viewport_width(), gl_ws_background_full_composite()};
  std::memcpy(s, v, sizeof v);
}

// ---- closing lists ----

void to_prim(const GlFgRaw &r, const GlFgRect &b, FgPrim *p) {
  const uint32_t area[4] = {uint32_t(r.area[0] - b.x), uint32_t(r.area[1] - b.y), uint32_t(r.area[2] - b.x),
                            uint32_t(r.area[3] - b.y)};
  *p = FgPrim{};
  p->draw = r.record;
  p->key = fg_hash(r.hash, area, 4);
  p->view_key = fg_hash(kFnvBasis, area, 4);
  for (int k = 0; k < 4; ++k) p->area[k] = float(int32_t(area[k]));
  for (int j = 0; j < 3; ++j) {
    p->src[j] = r.src_keys[j];
    p->sx[j] = r.x[j] - float(b.x);
    p->sy[j] = r.y[j] - float(b.y);
    p->h[j] = r.src[9 + j];
    p->pz[j] = r.depth[j];
  }
  std::memcpy(p->v, r.src, sizeof p->v);
}

bool close_list(FgFrameList &L, const GlFgRect &b) {
  L.valid = 1;
  L.disp_x = b.x;
  L.disp_y = b.y;
  L.disp_w = b.w;
  L.disp_h = b.h;
  L.wide_w = gl_wide.w;
  L.wide_off = gl_wide.off;
  L.scale = gl_renderer.out_scale;
  if (!grow(L.draw_map, L.draw_map_capacity, L.count, L.count ? L.count : 1)) {
    L.valid = 0;
    return false;
  }
  std::fill(L.draw_map, L.draw_map + L.count, -1);
  fg_prims_reset(&L.prims);
  for (int i = 0; i < glfg.nraw; ++i) {
    const GlFgRaw &r = glfg.raw[i];
    if (!(b.x <= r.area[2] && r.area[0] < b.x + b.w && b.y <= r.area[3] && r.area[1] < b.y + b.h)) continue;
    FgPrim p;
    to_prim(r, b, &p);
    if (!fg_prims_add(&L.prims, &p)) {
      L.valid = 0;
      return false;
    }
    if (r.record < L.count) L.draw_map[r.record] = int32_t(L.prims.count - 1);
  }
  return true;
}

// ---- the planner ----

uint64_t present_record_bytes(const GlRtPresentRecord &r) {
  uint64_t n = sizeof r;
  for (int i = 0; i < kRtOverlays; ++i)
    if (r.mask & (1u << i)) n += uint64_t(r.w[i]) * uint64_t(r.h[i]) * 4;
  return n;
}

void note_buffer(const GlFgRect &key) {
  for (int i = 0; i < glfg.nbuf; ++i) {
    const GlFgRect &b = glfg.buf[i];
    if (b.x == key.x && b.y == key.y && b.w == key.w && b.h == key.h) return;
  }
  for (int i = 0; i < glfg.nbuf; ++i)
    if (glfg.buf[i].x == key.x && glfg.buf[i].y == key.y) {
      glfg.buf[i] = key;
      return;
    }
  if (glfg.nbuf == kFgBuffers) {
    std::memmove(glfg.buf, glfg.buf + 1, sizeof(GlFgRect) * (kFgBuffers - 1));
    --glfg.nbuf;
    glfg.cur_buf = -1;
  }
  glfg.buf[glfg.nbuf++] = key;
}

// Why the pair cannot serve; null when it can.
const char *pair_refusal(bool have_pair) {
  const FgFrameList &nw = glfg.l[glfg.newer], &od = glfg.l[glfg.older];
  if (!have_pair) return "newer list is another buffer";
  if (!od.valid) return "older list invalid";
  if (!nw.valid) return "newer list invalid";
  if (od.disp_w != nw.disp_w || od.disp_h != nw.disp_h) {
    std::snprintf(glfg.noplan_why, sizeof glfg.noplan_why, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d",
                  od.disp_w, od.disp_h, od.disp_x, od.disp_y, nw.disp_w, nw.disp_h, nw.disp_x, nw.disp_y);
    return glfg.noplan_why;
  }
  if (od.wide_w != nw.wide_w) return "wide width changed";
  if (od.scale < 1) return "no scale";
  return nullptr;
}

void health(uint64_t now, bool stale) {
  const bool recent = generated_recently(now);
  if (glfg.late.exchange(0)) {
    if ((glfg.reproject && glfg.gen_cpu_ms < kCheapReprojectionMs) || !recent)
      ++glfg.ignored_late;
    else
      fg_trip("guest late");
  }
  if (const char *why = glfg.hold_reason.exchange(nullptr)) glfg.hold_why = why;
  glfg.bp_seen = rt_backpressure_events();
  RenderThreadStats st{};
  rt_get_stats(&st);
  const uint64_t wait_ns = st.frame_limit_wait_ns + st.ring_full_wait_ns;
  const double added = seconds(wait_ns - glfg.last_wait_ns);
  glfg.last_wait_ns = wait_ns;
  if (added > kBackedUpShare * glfg.flip_vb / guest_rate()) {
    if (recent)
      fg_trip("queue backed up");
    else
      ++glfg.ignored_bp;
  } else if (added > 0) {
    ++glfg.ignored_bp;
  }
  if (recent && stale) {
    ++glfg.trip_behind;
    fg_ceiling_trip(fg_ceiling(), glfg.pending ? glfg.n : glfg.last_n, seconds(rt_now_ns()));
  }
}

bool ensure_verts(uint32_t prims) {
  if (!grow(glfg.verts, glfg.verts_cap, 3 * uint64_t(prims), 3 * uint64_t(prims))) return false;
  return true;
}

enum FitResult { kFitOk, kFitRefused, kFitNoMemory };

// The camera fit of the pair: refused with glfg.fit's message, or no
// memory for the class array (no sequence, nothing counted).
FitResult fit_pair(int n) {
  const uint64_t t0 = rt_now_ns();
  FgFrameList &od = glfg.l[glfg.older], &nw = glfg.l[glfg.newer];
  if (!ensure_verts(std::max(od.prims.count, nw.prims.count))) return kFitNoMemory;
  bool ok = true;
  FgFrameList *source = &nw;
  FgCamParams prm;
  fg_cam_defaults(&prm);
  if (glfg.reproject) {
    prm.min_inlier_ratio = 0.3f;
    prm.keep_partial = prm.small_view = 1;
    ok = fg_cam_fit(&od.prims, &nw.prims, &prm, &glfg.fit, glfg.verts) != 0;
  } else {
    // Replay draws whichever frame the motion runs forward from: a camera
    // moving into the scene is placed best from the older frame.
    bool older_source = false;
    if (fg_cam_fit(&nw.prims, &od.prims, &prm, &glfg.fit, glfg.verts)) {
      uint32_t best = 0;
      for (uint32_t v = 1; v < glfg.fit.views; ++v)
        if (glfg.fit.view[v].points > glfg.fit.view[best].points) best = v;
      older_source = glfg.fit.views && glfg.fit.view[best].t[2] > 0;
    }
    if (older_source)
      source = &od;
    else
      ok = fg_cam_fit(&od.prims, &nw.prims, &prm, &glfg.fit, glfg.verts) != 0;
  }
  glfg.src_older = source == &od;
  if (ok && source->wide && source->wide_off > 0)
    for (uint32_t v = 0; v < glfg.fit.views; ++v) {
      FgCamView &cv = glfg.fit.view[v];
      if (cv.x1 <= 0 && cv.x2 >= float(source->disp_w - 1)) {
        cv.x1 -= float(source->wide_off);
        cv.x2 += float(source->wide_off);
      }
    }
  glfg.last_match_ms = double(rt_now_ns() - t0) / 1e6;
  // A probe at the first slot: geometry that would pass the camera's near
  // limit means the motion is not to be trusted.
  if (ok && glfg.fit.ok && fg_positions_ensure(source->prims.count)) {
    fg_cam_place(&source->prims, &glfg.fit, glfg.verts, 1.0 / (n + 1), glfg.px, glfg.py, nullptr);
    if (glfg.fit.clamps) {
      glfg.fit.ok = 0;
      glfg.fit.msg = "camera passes through geometry";
      ok = false;
    }
  }
  return ok ? kFitOk : kFitRefused;
}

bool keep_real_record(const void *record, uint64_t bytes) {
  if (!grow(glfg.real_p, glfg.real_cap, bytes, bytes)) return false;
  std::memcpy(glfg.real_p, record, size_t(bytes));
  glfg.real_bytes = bytes;
  return true;
}

void skip_stale(void) {
  ++glrx.rth_presents_stale;
  glrx.skipped_last = 1;
}

}  // namespace

int fg_positions_ensure(uint32_t prims) {
  uint32_t cap = glfg.pos_cap;
  if (!grow(glfg.px, cap, 3 * uint64_t(prims), 3 * uint64_t(prims))) return 0;
  cap = glfg.pos_cap;
  if (!grow(glfg.py, cap, 3 * uint64_t(prims), 3 * uint64_t(prims))) return 0;
  glfg.pos_cap = cap;
  return 1;
}

FgBreaker *fg_breaker(void) {
  if (glfg.brk_method != glfg.reproject) {
    if (glfg.reproject)
      fg_breaker_init(&glfg.brk, 0.1, 1.0, 1.0);
    else
      fg_breaker_init(&glfg.brk, 0.5, 8.0, 2.0);
    glfg.brk_method = glfg.reproject;
  }
  return &glfg.brk;
}

FgCostEstimator *fg_cost(void) {
  if (!glfg.cost_made) {
    fg_cost_init(&glfg.cost, 2.0, 16.0);
    glfg.cost_made = 1;
  }
  glfg.cost.clamp_spikes = glfg.reproject ? 1 : 0;
  return &glfg.cost;
}

FgRateCeiling *fg_ceiling(void) {
  if (!glfg.ceil_made) {
    fg_ceiling_init(&glfg.ceil, 15, 2.0);
    glfg.ceil_made = 1;
  }
  return &glfg.ceil;
}

void fg_trip(const char *reason) {
  if (reason[0] == 'g')
    ++glfg.trip_late;
  else
    ++glfg.trip_bp;
  const double now = seconds(rt_now_ns());
  fg_breaker_trip(fg_breaker(), now, reason);
  fg_ceiling_trip(fg_ceiling(), glfg.pending ? glfg.n : glfg.last_n, now);
}

void fg_list_open(void) {
  FgFrameList &L = glfg.l[glfg.cur];
  L.used = 0;
  L.count = 0;
  L.valid = 0;
  fg_prims_reset(&L.prims);
  snapshot_state(L.state);
  glfg.nraw = 0;
  glfg.pc_valid = glfg.src_valid = 0;
}

void fg_rotate(void) {
  FgFrameList &L = glfg.l[glfg.cur];
  close_list(L, glfg.buf[glfg.cur_buf]);
  if (glfg.partial) {  // recording began in the middle of that frame
    glfg.partial = 0;
    L.valid = 0;
  }
  glfg.older = glfg.newer;
  glfg.newer = glfg.cur;
  auto free_index = [](bool spare_pair) {
    for (int i = 0; i < kFgLists; ++i)
      if (i != glfg.newer && i != glfg.older && (!spare_pair || (i != glfg.pa && i != glfg.pb))) return i;
    return -1;
  };
  int next = free_index(glfg.pending != 0);
  if (next < 0) {
    fg_end_sequence(1);
    next = free_index(false);
  }
  glfg.cur = next;
  fg_list_open();
}

void fg_lists_reset(void) {
  for (FgFrameList &L : glfg.l) L.valid = 0;
  glfg.have_last = 0;
  glfg.cur_buf = -1;
  glfg.partial = glfg.broken = 0;
  glfg.hd_flips_seen = gl_hd.authority_flips;
  fg_list_open();
}

void fg_end_sequence(int count_flush) {
  if (!glfg.pending) return;
  if (count_flush && glfg.k <= glfg.n) ++glfg.flushed;
  glfg.pending = 0;
  fg_present_real();
}

int fg_capture_step(int opcode, int flags, const void *payload, uint32_t payload_bytes) {
  const int32_t *w = static_cast<const int32_t *>(payload);
  if (opcode == kOpFgSource) {
    std::memcpy(glfg.src, payload, std::min<size_t>(payload_bytes, sizeof glfg.src));
    glfg.src_valid = 1;
    glfg.src_seen.fetch_add(1, std::memory_order_relaxed);
    return 1;
  }
  if (!recorded(opcode)) return 0;
  follow_buffer(opcode, w);
  append(glfg.l[glfg.cur], opcode, flags, payload, payload_bytes);
  if (opcode == kOpPrecise) {
    glfg.pc_valid = w[0] != 0;
    if (glfg.pc_valid) std::memcpy(glfg.pc, w + 1, sizeof glfg.pc);
  } else if (opcode == kOpDepthTri) {
    glfg.dz_valid = w[0] != 0;
    if (glfg.dz_valid) std::memcpy(glfg.dz, w + 1, sizeof glfg.dz);
  } else if ((opcode >= kOpFlatTri && opcode <= kOpShadedTexTri) || opcode == kOpProjected) {
    note_triangle(opcode, w, payload_bytes);
  }
  return 0;
}

namespace {

// 1. The key: the displayed rectangle.
GlFgRect present_key(int opcode, const GlRtPresentRecord &r) {
  if (opcode != kOpPresentWideRec) return GlFgRect{r.args[0], r.args[1], r.args[2], r.args[3]};
  const int w = gl_wide.w - 2 * gl_wide.off;
  return GlFgRect{r.args[0], r.args[1], w > 0 ? w : 320, r.args[2]};
}

// 5.-6. A flip: the sequence on screen ends, and the buffer just shown is
// complete.
void note_flip(const GlFgRect &key) {
  fg_end_sequence(1);
  ++glfg.flips;
  glfg.flip_vb = glfg.have_last ? std::min(glfg.vblanks, kMaxFlipVblanks) : 1;
  glfg.vblanks = 0;
  glfg.last_dx = key.x;
  glfg.last_dy = key.y;
  glfg.have_last = 1;
  if (glfg.cur_buf >= 0 && glfg.buf[glfg.cur_buf].x == key.x && glfg.buf[glfg.cur_buf].y == key.y) {
    fg_rotate();
    glfg.cur_buf = -1;
  }
}

// The frame period, slots and budget a plan is made in.
struct PlanRoom {
  double P, refresh, swap, used;
  int slots;
};

// 12.-13. How many frames to generate for this pair: 0 when the pair is
// inconsistent or there is no room (counted by reason).
int plan_count(bool have_pair, bool wide, bool stale, const PlanRoom &room, FgBreaker *brk, double now) {
  const char *why = pair_refusal(have_pair);
  if (why) {
    if (why != glfg.noplan_why) std::snprintf(glfg.noplan_why, sizeof glfg.noplan_why, "%s", why);
    glfg.last_n = 0;
    return 0;
  }
  glfg.noplan_why[0] = 0;
  if (!gl_renderer.hiw) fg_surfaces_ensure(wide);
  const bool held = rt_now_ns() < glfg.hold_until_ns.load(std::memory_order_relaxed);
  int n = 0;
  if (glfg.force) {
    n = std::max(room.slots, 2) - 1;
  } else if (fg_breaker_open(brk, now) && !held && !stale) {
    const double est = fg_cost_estimate(fg_cost(), now, glfg.fit_s);
    glfg.cost_ema_pub.store(est, std::memory_order_relaxed);
    const int ceiling = fg_ceiling_get(fg_ceiling(), now);
    n = fg_plan(room.P, fg_plan_hz(room.P, room.refresh), room.used, est > 0 ? est + room.swap : 0.0, kBudgetFactor,
                ceiling);
    if (n > 0) glfg.last_n = n;
  }
  if (n > 0) return n;
  ++glfg.skipped_plan;
  glfg.last_n = 0;
  if (!fg_breaker_open(brk, now))
    ++glfg.np_brk;
  else if (stale)
    ++glfg.np_stale;
  else if (held)
    ++glfg.np_held;
  else
    ++glfg.np_room;
  return 0;
}

// 17. The sequence starts: the real frame is drawn but held back, and the
// first generated frame is scheduled.
void start_sequence(int opcode, const void *record, int n, const PlanRoom &room, uint64_t now0) {
  fg_forget_real_frame();
  glfg.capture_real = 1;
  rth_present_payload(opcode, record);
  glfg.capture_real = 0;
  if (glfg.reproject && gl_renderer.ctx && gl_renderer.raster_ok) rp_capture_newer();
  glfg.k = 1;
  glfg.pa = glfg.older;
  glfg.pb = glfg.newer;
  glfg.n = n;
  glfg.flip_ns = uint64_t(room.P * 1e9);
  glfg.t0_ns = now0;
  glfg.step_ns = uint64_t(fg_step_s(room.P, room.refresh, n) * 1e9);
  if (glfg.due_ns < glfg.t0_ns || glfg.due_ns > glfg.t0_ns + glfg.step_ns) glfg.due_ns = glfg.t0_ns;
  glfg.pending = 1;
  glrx.skipped_last = 0;
  const uint64_t next = fg_tick(nullptr, rt_now_ns());
  if (next) rt_tick_at(next);
}

}  // namespace

void fg_plan_present(int opcode, const void *record) {
  const uint64_t now0 = rt_now_ns();
  GlRtPresentRecord r;
  std::memcpy(&r, record, sizeof r);
  const bool stale = rt_frames_ahead() >= 2 && !glrx.skipped_last;
  const GlFgRect key = present_key(opcode, r);
  // 2. The context changed hands, or HD-native authority switched: only the
  // current list survives. An authority switch is the renderer's "frame
  // generation must restart" mark, counted by hd/ (which may not reach fg/):
  // a list recorded under one authority, replayed or paired under the other,
  // would draw its textures from the other's source (the guest's texels
  // against the pack's replacements).
  if (glfg.broken || glfg.hd_flips_seen != gl_hd.authority_flips) {
    glfg.broken = 0;
    glfg.hd_flips_seen = gl_hd.authority_flips;
    for (int i = 0; i < kFgLists; ++i)
      if (i != glfg.cur) glfg.l[i].valid = 0;
    glfg.have_last = 0;
    glfg.partial = 1;
  }
  // 3. Display buffers.
  note_buffer(key);
  // 4. Flips and repeats.
  ++glfg.vblanks;
  // A repeat is never planned. While a sequence is on screen, planning it
  // would restart the sequence at every repeat (each repeat of a 30 fps game
  // throwing the generated frames away), and the sequence shows this
  // picture itself: the repeat is counted and not drawn. Otherwise its
  // picture, the pair's newer frame, is on screen already, and frames
  // generated towards it would follow it, stepping the picture back: it is
  // drawn as it is.
  if (glfg.have_last && key.x == glfg.last_dx && key.y == glfg.last_dy) {
    ++glfg.dups;
    if (glfg.pending) {
      ++glfg.dups_held;
      glrx.skipped_last = 0;
      return;
    }
    if (stale) return skip_stale();
    glrx.skipped_last = 0;
    return rth_present_payload(opcode, record);
  }
  note_flip(key);
  // 7. The pair.
  FgFrameList &nw = glfg.l[glfg.newer];
  const bool have_pair = !nw.valid || (nw.disp_x == key.x && nw.disp_y == key.y);
  if (have_pair) {
    // A VRAM present carries {x, y, w, h, smooth, 4:3}, a wide one
    // {base, y, h, smooth}.
    const bool wide = opcode == kOpPresentWideRec;
    nw.wide = wide ? 1 : 0;
    nw.aa = wide ? r.args[3] : r.args[4];
    nw.force_43 = wide ? 0 : r.args[5];
  }
  // 8, 9. Health signals; the breaker of the current method.
  health(now0, stale);
  const double now = seconds(rt_now_ns());
  FgBreaker *brk = fg_breaker();
  // 10. Slots and budget.
  PlanRoom room{};
  room.P = glfg.flip_vb / guest_rate();
  room.refresh = glfg.refresh_hz.load(std::memory_order_relaxed);
  room.slots = fg_slots(room.P, room.refresh);
  room.swap = gl_fg_swap_ema();
  room.used = glfg.flip_vb * s_fg_real_ema + room.swap;
  glfg.fit_s = kBudgetFactor * room.P - room.used - room.swap;
  glfg.last_slots = room.slots;
  // 11. What generated frames cost lately.
  fg_cost_sample();
  int n = plan_count(have_pair, nw.wide, stale, room, brk, now);
  // 15, 16. The camera fit and its probe.
  if (n > 0) {
    const FitResult fit = fit_pair(n);
    if (fit == kFitNoMemory) {
      n = 0;
    } else if (fit == kFitRefused && !glfg.force) {
      glfg.reject_why = glfg.fit.msg;
      ++glfg.rejected;
      glfg.last_n = 0;
      n = 0;
    }
  }
  if (n > 0 && keep_real_record(record, present_record_bytes(r))) return start_sequence(opcode, record, n, room, now0);
  // 14. No sequence.
  if (stale) return skip_stale();
  glrx.skipped_last = 0;
  rth_present_payload(opcode, record);
}

// ---- around the render thread's life ----

void fg_render_thread_start(void) { fg_lists_reset(); }

void fg_frame_boundary(void) {
  const double g = glfg.guest_hz.load(std::memory_order_relaxed);
  if (!glfg.on.load(std::memory_order_relaxed) || !(g > 1.0)) return;
  if (fg_pace_note(&glfg.pace, seconds(rt_now_ns()), 1.0 / g, 2.0 / g)) glfg.late.store(1);
}

void fg_context_leaving(void) {
  fg_end_sequence(1);
  glfg.broken = 1;
}

void fg_release_capture(void) {
  for (FgFrameList &L : glfg.l) {
    std::free(L.data);
    std::free(L.offsets);
    std::free(L.draw_map);
    fg_prims_free(&L.prims);
    L = FgFrameList{};
  }
  std::free(glfg.raw);
  glfg.raw = nullptr;
  glfg.nraw = glfg.rawcap = 0;
  std::free(glfg.real_p);
  glfg.real_p = nullptr;
  glfg.real_bytes = glfg.real_cap = 0;
  std::free(glfg.verts);
  glfg.verts = nullptr;
  glfg.verts_cap = 0;
  std::free(glfg.px);
  std::free(glfg.py);
  glfg.px = glfg.py = nullptr;
  glfg.pos_cap = 0;
}
