// render/opengl/gl_fg_capture.cpp — frame generation's hooks in the render
// thread's executor: the capture of executed records into lists grouped by
// the VRAM buffer they draw into, the table of triangles, and the planning
// of every present (whether generated frames follow the real one).
//
// Index: the registered operations; capture; the triangle table; the
// planner; the hooks around the render thread's life.
//
// Capture copies each captured payload once into a growing list; lists are
// reused frame after frame, so steady state allocates nothing. A failed
// allocation skips the capture of a record, never its execution. Render
// thread only (the frame boundary sets glfg.late on the emulation thread).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/opengl/gl_coherence.h"
#include "render/opengl/gl_fg.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/gl_present_neighbours.h"
#include "render/opengl/gl_rt.h"
#include "render/opengl/gpu_gl_renderer.h"

// Sorts executed records into capture lists by the display buffer they draw into, and turns each
// present into one of three outcomes: a generated sequence, a dropped stale frame or an immediate
// present. Before a record executes, fg_capture_step chooses the list, appends the record and, for
// a triangle, consumes the one-shot states left by earlier records. At a present, fg_plan_present
// first lets track_flip rotate the lists, then checks that the newest two form a pair and asks the
// registered operations for a frame count. Everything is shared through glfg, so the order of
// these steps matters.
GlFgState glfg;

namespace {

constexpr uint64_t kListFirstBytes = 1048576;
constexpr int kListFirstOffsets = 8192;
constexpr int kRawFirst = 4096;
constexpr uint32_t kFnvBasis = 0x811C9DC5u;
constexpr float kFixed16 = 1.0f / 65536.0f;
// Largest distance, on each axis, between a vertex and the position its source record names for
// the two to count as the same triangle.
constexpr float kSourceMatchPx = 1.5f;
constexpr double kDefaultGuestHz = 59.94;
// Share of a flip period that the real and generated frames together may fill; the rest is
// headroom.
constexpr double kBudgetFactor = 0.85;
constexpr uint64_t kRecentGenerationNs = 500000000;
constexpr double kCheapReprojectionMs = 3.0;

GlFrameGenOps s_ops{};

double now_s() { return double(rt_now_ns()) / 1e9; }
// Rates of 1.0 or less count as unset, which also keeps the divisions by this result away from
// zero.
double guest_rate() { return glfg.guest_hz > 1.0 ? glfg.guest_hz : kDefaultGuestHz; }

// ---- capture ----

bool captured(int op) {
  // The ranges depend on the numeric order of the opcodes, so an opcode inserted inside one is
  // captured without any change here. A record refused here still executes but is absent from the
  // list.
  return (op >= kOpSemi && op <= kOpFill) || (op >= kOpFlatTri && op <= kOpShadedLine) || op == kOpDrawArea ||
         op == kOpDrawOffset || (op >= kOpWideView && op <= kOpProjected) || op == kOpMode || op == kOpDepthTri ||
         op == kOpDither;
}

// Capacities count elements, not bytes. With first at 1,048,576, a need of 1,048,577 gives
// 2,097,152. When realloc fails the old block stays valid, so p and cap are left as they were and
// the caller can carry on with what it has.
template <typename T>
bool grow(T *&p, uint64_t &cap, uint64_t need, uint64_t first) {
  if (need <= cap) return true;
  uint64_t c = cap ? cap : first;
  while (c < need) c *= 2;
  T *q = static_cast<T *>(std::realloc(p, size_t(c) * sizeof(T)));
  if (!q) return false;
  p = q;
  cap = c;
  return true;
}

void append(GlFgList &L, int op, int flags, const void *payload, uint32_t n) {
  // Rounds up to a multiple of four: a 10-byte payload takes 12, and with the 8-byte header used
  // advances by 20. The header stores the unpadded size.
  const uint64_t padded = (uint64_t(n) + 3) & ~uint64_t(3);
  uint64_t offsets_cap = uint64_t(L.offsets_capacity);
  const bool ok = grow(L.data, L.capacity, L.used + 8 + padded, kListFirstBytes) &&
                  grow(L.offsets, offsets_cap, uint64_t(L.count) + 1, kListFirstOffsets);
  // Written back before the failure test so that it matches whatever grow did. On failure count
  // and used stay put, and the list still ends at its last complete record.
  L.offsets_capacity = int(offsets_cap);
  if (!ok) return;
  L.offsets[L.count++] = uint32_t(L.used);
  const uint32_t head[2] = {uint32_t(op) | uint32_t(flags) << 16, n};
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
  // Primitives are located by the corner of the current drawing area, not by their vertices, which
  // may lie outside the area they are clipped to.
  if ((op >= kOpFlatTri && op <= kOpShadedLine) || op == kOpProjected) {
    *x = gl_coherence.area_x1;
    *y = gl_coherence.area_y1;
    return true;
  }
  return false;
}

// Chooses the list for the record about to be appended. A point outside the known buffers, or an
// opcode that draws nothing, leaves the current list in place, so state records and off-screen
// drawing stay with the frame around them.
void follow_buffer(int op, const int32_t *w) {
  int x = 0, y = 0;
  if (!draw_point(op, w, &x, &y)) return;
  for (int i = 0; i < glfg.nbuf; ++i) {
    const GlFgRect &b = glfg.buf[i];
    if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) continue;
    if (i == glfg.cur_buf) return;
    // No buffer owns the list yet, so a fresh one is opened; moving from one known buffer to
    // another rotates instead.
    if (glfg.cur_buf < 0) {
      if (s_ops.list_open) s_ops.list_open();
      glfg.partial = 0;
    } else if (s_ops.rotate) {
      s_ops.rotate();
    }
    glfg.cur_buf = i;
    // Looked up only after the callbacks, since they may have made another list current. The
    // fields stamped below are what lists_refusal compares.
    GlFgList &L = glfg.l[glfg.cur];
    L.disp_x = b.x;
    L.disp_y = b.y;
    L.disp_w = b.w;
    L.disp_h = b.h;
    L.wide_w = gl_wide.w;
    L.scale = gl_renderer.out_scale;
    return;
  }
}

// ---- the triangle table ----

void note_triangle(int op, const int32_t *w, const void *payload) {
  GlFgRaw r{};
  // append ran just before, so a stored record is the last entry of the list.
  r.record = uint32_t(glfg.l[glfg.cur].count > 0 ? glfg.l[glfg.cur].count - 1 : 0);
  float xs[3], ys[3];
  // Eight words is the exact maximum: the shaded textured case adds seven to the opcode, and the
  // projected case adds six and a zero. Hashing one more word needs a larger array.
  uint32_t d[8] = {uint32_t(op)};
  int nd = 1;
  switch (op) {
    case kOpFlatTri:
      for (int i = 0; i < 3; ++i) xs[i] = float(w[2 * i]), ys[i] = float(w[2 * i + 1]);
      d[nd++] = uint32_t(w[6]);
      break;
    case kOpGouraudTri:
      for (int i = 0; i < 3; ++i) xs[i] = float(w[3 * i]), ys[i] = float(w[3 * i + 1]);
      break;
    case kOpTexTri:
      for (int i = 0; i < 3; ++i) xs[i] = float(w[4 * i]), ys[i] = float(w[4 * i + 1]);
      for (int k : {12, 13, 14}) d[nd++] = uint32_t(w[k]);
      // Packs u into the low half and v into the high half: u 16 and v 2 give 131088.
      for (int i = 0; i < 3; ++i) d[nd++] = uint32_t(w[4 * i + 2] & 0xFFFF) | uint32_t(w[4 * i + 3]) << 16;
      break;
    case kOpShadedTexTri:
      for (int i = 0; i < 3; ++i) xs[i] = float(w[5 * i]), ys[i] = float(w[5 * i + 1]);
      // Vertices are five words apart, in the parameter order of
      // glb_draw_shaded_textured_triangle, so 4, 9 and 14 are the vertex colours and 15 to 18 the
      // words after the last vertex.
      for (int k : {15, 16, 17, 4, 9, 14, 18}) d[nd++] = uint32_t(w[k]);
      break;
    default: {  // projected: homogeneous vertices, x and y already multiplied by w
      GlProjectedVertex tri[3];
      std::memcpy(tri, payload, sizeof tri);
      for (int i = 0; i < 3; ++i) {
        // Undoes the multiplication by w: x 640 with w 2 gives 320. A zero w puts the vertex at
        // the origin instead of dividing by zero.
        const double iw = tri[i].w != 0.0 ? 1.0 / tri[i].w : 0.0;
        xs[i] = float(tri[i].x * iw);
        ys[i] = float(tri[i].y * iw);
      }
      const int32_t *tail = w + sizeof tri / 4;
      for (int k = 0; k < 6; ++k) d[nd++] = uint32_t(tail[k]);
      d[nd++] = 0;
      break;
    }
  }
  r.hash = fg_hash(d, nd, kFnvBasis);
  for (int i = 0; i < 3; ++i) {
    // Precise coordinates are 16.16 fixed point and replace the record's own: 688128 becomes 10.5.
    r.x[i] = glfg.pc_valid ? float(glfg.pc[2 * i]) * kFixed16 : xs[i];
    r.y[i] = glfg.pc_valid ? float(glfg.pc[2 * i + 1]) * kFixed16 : ys[i];
  }
  // Source words 3 to 8 hold the expected x and y of the three vertices. A vertex at 100 matches a
  // source at 101 but not one at 102, and a single miss leaves keys and values at zero.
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
  uint64_t cap = uint64_t(glfg.rawcap);
  if (grow(glfg.raw, cap, uint64_t(glfg.nraw) + 1, kRawFirst)) glfg.raw[glfg.nraw++] = r;
  glfg.rawcap = int(cap);
  // Cleared even when the table could not grow, so a later triangle never inherits states meant
  // for this one.
  glfg.pc_valid = glfg.dz_valid = glfg.src_valid = 0;
}

// ---- the planner ----

uint64_t present_record_bytes(const GlRtPresentRecord &r) {
  // Size of the record with its trailing overlay pixels, four bytes each, counting only overlays
  // whose mask bit is set: one of 64x32 adds 8192. Widening to 64 bits before multiplying avoids
  // int overflow.
  uint64_t n = sizeof r;
  for (int i = 0; i < kRtOverlays; ++i)
    if (r.mask & (1u << i)) n += uint64_t(r.w[i]) * uint64_t(r.h[i]) * 4;
  return n;
}

// Prefers an exact match, then one with the same origin, whose stored size is kept, and otherwise
// adds the rectangle.
int buffer_of(const GlFgRect &rect) {
  for (int i = 0; i < glfg.nbuf; ++i) {
    const GlFgRect &b = glfg.buf[i];
    if (b.x == rect.x && b.y == rect.y && b.w == rect.w && b.h == rect.h) return i;
  }
  for (int i = 0; i < glfg.nbuf; ++i)
    if (glfg.buf[i].x == rect.x && glfg.buf[i].y == rect.y) return i;
  if (glfg.nbuf == kFgBuffers) {
    std::memmove(glfg.buf, glfg.buf + 1, sizeof(GlFgRect) * (kFgBuffers - 1));
    --glfg.nbuf;
    // Dropping the oldest entry shifts every index down by one, so the remembered index no longer
    // names the same buffer.
    glfg.cur_buf = -1;
  }
  glfg.buf[glfg.nbuf] = rect;
  return glfg.nbuf++;
}

void track_flip(const GlFgRect &rect) {
  const int idx = buffer_of(rect);
  ++glfg.vblanks;
  // A present with the same origin as the last is a repeat. Presenting A, A, B reaches B with
  // vblanks at 2, so flip_vb becomes 2. With have_last zero the first present counts as a flip, so
  // flip_vb is at least 1 before a period is derived from it.
  if (glfg.have_last && rect.x == glfg.last_dx && rect.y == glfg.last_dy) {
    ++glfg.dups;
    return;
  }
  ++glfg.flips;
  glfg.flip_vb = std::min(glfg.vblanks, 4);
  glfg.vblanks = 0;
  glfg.last_dx = rect.x;
  glfg.last_dy = rect.y;
  glfg.have_last = 1;
  // The buffer being captured is now on display, so its frame is complete. Forgetting the index
  // makes the next draw into a known buffer open a new list.
  if (idx == glfg.cur_buf) {
    if (s_ops.rotate) s_ops.rotate();
    glfg.cur_buf = -1;
  }
}

bool generated_recently(uint64_t now) { return glfg.last_gen_ns && now - glfg.last_gen_ns < kRecentGenerationNs; }

// Why the two newest lists cannot serve as a pair; null when they can.
const char *lists_refusal(const GlFgRect &rect) {
  const GlFgList &nw = glfg.l[glfg.newer], &od = glfg.l[glfg.older];
  if (nw.disp_x != rect.x || nw.disp_y != rect.y) return "newer list is another buffer";
  if (!od.valid) return "older list invalid";
  if (!nw.valid) return "newer list invalid";
  if (od.disp_w != nw.disp_w || od.disp_h != nw.disp_h) {
    std::snprintf(glfg.noplan_why, sizeof glfg.noplan_why, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d",
                  od.disp_w, od.disp_h, od.disp_x, od.disp_y, nw.disp_w, nw.disp_h, nw.disp_x, nw.disp_y);
    // Returns the buffer itself; fg_plan_present compares this pointer to avoid formatting the
    // text onto itself.
    return glfg.noplan_why;
  }
  if (od.wide_w != nw.wide_w) return "wide width changed";
  if (od.scale <= 0) return "no scale";
  return nullptr;
}

void keep_real_record(const void *record, uint64_t bytes) {
  if (glfg.real_cap < bytes) {
    uint8_t *p = static_cast<uint8_t *>(std::realloc(glfg.real_p, size_t(bytes)));
    if (!p) return;
    glfg.real_p = p;
    glfg.real_cap = bytes;
  }
  std::memcpy(glfg.real_p, record, size_t(bytes));
  glfg.real_kept = bytes;
}

}  // namespace

// The table is copied, so the caller's structure may go away and later changes to it have no
// effect.
void gl_frame_gen_register(const GlFrameGenOps *ops) { s_ops = ops ? *ops : GlFrameGenOps{}; }

// Takes the bytes of each word lowest first by shifting, so the result does not depend on the
// host's byte order. Zero words return the basis.
uint32_t fg_hash(const uint32_t *words, int n, uint32_t basis) {
  uint32_t h = basis;
  for (int i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) {
      h ^= (words[i] >> (8 * b)) & 0xFF;
      h *= 16777619u;
    }
  return h;
}

int fg_capture_step(int opcode, int flags, const void *payload, uint32_t payload_bytes) {
  const int32_t *w = static_cast<const int32_t *>(payload);
  if (opcode == kOpFgSource) {
    std::memcpy(glfg.src, payload, std::min<size_t>(payload_bytes, sizeof glfg.src));
    glfg.src_valid = 1;
    ++glfg.src_seen;
    return 1;
  }
  if (!captured(opcode)) return 0;
  // Must precede append, so that the first draw into a new buffer lands in that buffer's list and
  // not at the end of the previous one.
  follow_buffer(opcode, w);
  append(glfg.l[glfg.cur], opcode, flags, payload, payload_bytes);
  if (opcode == kOpPrecise) {
    glfg.pc_valid = w[0] != 0;
    if (glfg.pc_valid) std::memcpy(glfg.pc, w + 1, sizeof glfg.pc);
  } else if (opcode == kOpDepthTri) {
    glfg.dz_valid = w[0] != 0;
    if (glfg.dz_valid) std::memcpy(glfg.dz, w + 1, sizeof glfg.dz);
  } else if ((opcode >= kOpFlatTri && opcode <= kOpShadedTexTri) || opcode == kOpProjected) {
    note_triangle(opcode, w, payload);
  }
  return 0;
}

void fg_plan_present(int opcode, const void *record) {
  const uint64_t start_ns = rt_now_ns();
  GlRtPresentRecord r;
  std::memcpy(&r, record, sizeof r);
  // A present counts as behind only if the previous one was not dropped, so two in a row are never
  // discarded.
  const bool behind = rt_frames_ahead() >= 2 && !glrx.skipped_last;
  // 1. The displayed rectangle.
  GlFgRect rect{r.args[0], r.args[1], r.args[2], r.args[3]};
  if (opcode == kOpPresentWideRec) {
    // The margins are taken off both sides: a width of 426 with an offset of 53 shows 320.
    const int w = gl_wide.w - 2 * gl_wide.off;
    rect = GlFgRect{r.args[0], r.args[1], w > 0 ? w : 320, r.args[2]};
  }
  // 2. The context changed hands: only the current list survives.
  if (glfg.broken) {
    glfg.broken = 0;
    for (int i = 0; i < kFgLists; ++i)
      if (i != glfg.cur) glfg.l[i].valid = 0;
    glfg.have_last = 0;
    glfg.partial = 1;
  }
  // 3. Flips.
  track_flip(rect);
  // 4. A late guest.
  if (glfg.late.exchange(0)) {
    // The exchange clears the flag as it reads it, so each notice is handled once. The figure
    // compared is the smoothed CPU cost of a real frame.
    const double gen_cpu_ms = s_fg_real_ema * 1e3;
    if ((glfg.reproject && gen_cpu_ms < kCheapReprojectionMs) || !generated_recently(start_ns))
      ++glfg.late_ignored;
    else if (s_ops.trip)
      s_ops.trip("guest late");
  }
  // 5. A hold asked for by dynamic resolution.
  if (glfg.hold_reason) {
    glfg.hold_why = glfg.hold_reason;
    glfg.hold_reason = nullptr;
  }
  // 6. Back-pressure on the emulation thread since the last present.
  RenderThreadStats st{};
  rt_get_stats(&st);
  const uint64_t wait_ns = st.frame_limit_wait_ns + st.ring_full_wait_ns;
  // The wait counters are cumulative, so only the growth since the last present counts. The limit
  // is a quarter of the flip period, about 8.3 ms for flip_vb 2 at 59.94 Hz.
  const double added_s = double(wait_ns - glfg.last_bp_wait_ns) / 1e9;
  glfg.last_bp_wait_ns = wait_ns;
  if (added_s > glfg.flip_vb * 0.25 / guest_rate()) {
    if (generated_recently(start_ns)) {
      if (s_ops.trip) s_ops.trip("queue backed up");
    } else {
      ++glfg.bp_ignored;
    }
  } else {
    if (added_s > 0) ++glfg.bp_ignored;
    if (behind && generated_recently(start_ns)) {
      ++glfg.trip_behind;
      if (!glfg.ceiling_inited && s_ops.ceiling_init) s_ops.ceiling_init(15, 2.0);
      glfg.ceiling_inited = 1;
      if (s_ops.ceiling_trip) s_ops.ceiling_trip(glfg.n, now_s());
    }
  }
  // 7. The breaker of the method in use.
  if (glfg.method_inited != glfg.reproject + 1) {
    if (s_ops.breaker_init) {
      if (glfg.reproject)
        s_ops.breaker_init(0.1, 1.0, 1.0);
      else
        s_ops.breaker_init(0.5, 8.0, 2.0);
    }
    // Stored as method plus one so that zero means not set up yet; switching method therefore sets
    // the breaker up again.
    glfg.method_inited = glfg.reproject + 1;
  }
  // 8. Slots and budget.
  const double period = glfg.flip_vb / guest_rate();
  glfg.last_slots = s_ops.slots ? s_ops.slots(period, glfg.refresh_hz) : 1;
  const double real_cost = glfg.flip_vb * s_fg_real_ema + glfg.swap_ema;
  // With flip_vb 2 at 59.94 Hz, a real cost of 5 ms and a swap of 1 ms, the period is 33.4 ms and
  // real_cost 11 ms, leaving 28.4 - 11 - 1 = 16.4 ms. The second swap is charged to the generated
  // work.
  glfg.fit_s = kBudgetFactor * period - real_cost - glfg.swap_ema;
  // 9. What generated frames cost lately.
  if (!glfg.cost_inited && s_ops.cost_init) s_ops.cost_init(2.0, 16.0);
  glfg.cost_inited = 1;
  const double gen_cost = s_ops.generation_cost ? s_ops.generation_cost() : -1.0;
  if (gen_cost >= 0 && s_ops.cost_add) s_ops.cost_add(gen_cost);
  // 10. The two lists.
  int n = 0;
  const char *why = lists_refusal(rect);
  bool breaker_allowed = false;
  if (why) {
    if (why != glfg.noplan_why) std::snprintf(glfg.noplan_why, sizeof glfg.noplan_why, "%s", why);
  } else {
    // 11. Surfaces, or a forced plan.
    if (!gl_renderer.hiw && s_ops.surfaces_ensure) s_ops.surfaces_ensure(glfg.l[glfg.newer].wide_w);
    if (glfg.force) {
      // Forcing bypasses breaker, hold and backlog and asks for at least one frame: 1 slot gives
      // 1, 4 slots give 3. The camera fit below can still reject it.
      n = std::max(glfg.last_slots, 2) - 1;
    } else {
      // 12. Plan.
      breaker_allowed = s_ops.breaker_open && s_ops.breaker_open(now_s());
      if (breaker_allowed && start_ns >= glfg.hold_until_ns && !behind && s_ops.plan) {
        const double est = s_ops.cost_estimate ? s_ops.cost_estimate(glfg.fit_s) : 0.0;
        const int ceiling = s_ops.ceiling_get ? s_ops.ceiling_get() : 0;
        const double hz = s_ops.plan_hz ? s_ops.plan_hz() : glfg.refresh_hz;
        n = s_ops.plan(period, hz, real_cost, est > 0 ? est + glfg.swap_ema : 0.0, kBudgetFactor, ceiling);
        glfg.last_n = n;
      }
      if (n <= 0) {
        // The planner's -1 for no plan becomes zero, so the later tests see one value for both
        // cases.
        n = 0;
        ++glfg.skipped_plan;
        if (!breaker_allowed) ++glfg.np_brk;
      }
    }
  }
  // 13. Generated frames follow: the real picture is kept, not shown.
  if (n > 0 && glfg.reproject && s_ops.cam_fit) {
    const char *reject = nullptr;
    if (!s_ops.cam_fit(&glfg.l[glfg.older], &glfg.l[glfg.newer], &reject)) {
      ++glfg.rejected;
      glfg.reject_why = reject;
      glfg.last_n = 0;
      n = 0;
    }
  }
  if (n > 0) {
    keep_real_record(record, present_record_bytes(r));
    glfg.capture_real = 1;
    rth_present_payload(opcode, record);
    glfg.capture_real = 0;
    if (glfg.reproject && gl_renderer.raster_ok && s_ops.snapshot_real) s_ops.snapshot_real(rect.x, rect.y, rect.w, rect.h);
    glfg.k = 1;
    glfg.n = n;
    glfg.pa = glfg.older;
    glfg.pb = glfg.newer;
    glfg.t0_ns = start_ns;
    glfg.period_ns = uint64_t(period * 1e9);
    glfg.step_ns = uint64_t((s_ops.step_s ? s_ops.step_s(period, glfg.refresh_hz, n) : 0.0) * 1e9);
    // A deadline within one step from now is kept, so pacing continues across sequences; one in
    // the past or further ahead restarts at this present.
    if (!(glfg.next_due_ns >= start_ns && glfg.next_due_ns <= start_ns + glfg.step_ns)) glfg.next_due_ns = start_ns;
    // The sequence fields are complete before the first tick runs, and a nonzero result from it
    // schedules the next.
    glfg.pending = 1;
    const uint64_t next = s_ops.tick ? s_ops.tick(rt_now_ns()) : 0;
    if (next) rt_tick_at(next);
    return;
  }
  // 14. No plan: the stale rule, or the present at once.
  if (behind) {
    ++glrx.rth_presents_stale;
    if (breaker_allowed) ++glfg.np_stale;
    glrx.skipped_last = 1;
    return;
  }
  glrx.skipped_last = 0;
  rth_present_payload(opcode, record);
}

// ---- around the render thread's life ----

void fg_render_thread_start(void) {
  for (GlFgList &L : glfg.l) L.valid = 0;
  glfg.have_last = 0;
  glfg.partial = 0;
  glfg.cur_buf = -1;
  if (s_ops.list_open) s_ops.list_open();
}

void fg_frame_boundary(void) {
  if (!glfg.on || !(glfg.guest_hz > 1.0) || !s_ops.pace_note) return;
  const double p = 1.0 / glfg.guest_hz;
  // Only raises the flag; fg_plan_present on the render thread clears it.
  if (s_ops.pace_note(now_s(), p, 2.0 * p)) glfg.late.store(1);
}

void fg_context_leaving(void) {
  if (glfg.pending) {
    if (glfg.k <= glfg.n) ++glfg.flushed;  // frames of the sequence never shown
    glfg.pending = 0;
    // The real picture was held back for the sequence, so it is shown now if a record was kept.
    if (glfg.real_kept && s_ops.present_real) s_ops.present_real();
  }
  glfg.broken = 1;
}

uint64_t gl_fg_tick(void *, uint64_t now_ns) { return s_ops.tick ? s_ops.tick(now_ns) : 0; }

void fg_release_capture(void) {
  for (GlFgList &L : glfg.l) {
    std::free(L.data);
    std::free(L.offsets);
    // Null pointers and zero capacities let grow start again from the first-use sizes.
    L = GlFgList{};
  }
  std::free(glfg.raw);
  glfg.raw = nullptr;
  glfg.nraw = glfg.rawcap = 0;
  std::free(glfg.real_p);
  glfg.real_p = nullptr;
  glfg.real_kept = glfg.real_cap = 0;
}
