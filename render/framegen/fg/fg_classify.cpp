// render/framegen/fg/fg_classify.cpp — the class-buffer vertex stream of a
// recorded frame: which draws the reprojection warps with their depth, warps
// as far background, keeps, copies from the real frame or takes from the
// previous frame.
//
// Index: stream; helpers; newer frame; HUD pass; vertex map; older frame.
#include "render/framegen/fg/fg_classify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The starting capacity is counted in vertices. Each vertex takes five floats: x, y, inverse
// depth, class and view.
constexpr uint32_t kFirstVertices = 65536;
constexpr float kSmallView = 0.15f;
constexpr float kWideX = 96.0f, kWideY = 64.0f; // larger triangles may be far background
constexpr float kHudW = 160.0f, kHudH = 120.0f; // untraced pieces up to this size are overlay
constexpr float kFarDepth = 1e-6f;              // inverse depth of far background
constexpr float kCarTolerance = 0.04f;
constexpr uint32_t kMinDepthSamples = 16;

// Capacity doubles until it fits, so 65535 used vertices plus 3 more grow a 65536 buffer to
// 131072. The realloc result goes through a local, so on failure the stream keeps its old buffer
// and contents.
bool reserve(RpStream *s, uint32_t more) {
  if (s->n + more <= s->cap) return true;
  uint32_t cap = s->cap ? s->cap : kFirstVertices;
  while (cap < s->n + more) cap *= 2;
  float *v = static_cast<float *>(std::realloc(s->v, size_t(cap) * 5 * sizeof(float)));
  if (!v) return false;
  s->v = v;
  s->cap = cap;
  return true;
}

// Does no bounds check: the caller must have reserved room for the vertex first.
void put(RpStream *s, float x, float y, float iz, int cls, int view) {
  float *o = s->v + 5 * size_t(s->n++);
  o[0] = x;
  o[1] = y;
  o[2] = iz;
  o[3] = float(cls);
  o[4] = float(view);
}

// Stream coordinates are twice the guest pixels. The offset is in guest pixels and is added before
// doubling: sx 100 with xoff 8 is stored as 216. A null iz writes inverse depth 0 for all three
// vertices.
bool push_tri(RpStream *s, const FgPrim &p, float xoff, int cls, const float iz[3], int view) {
  if (!reserve(s, 3)) return false;
  for (int j = 0; j < 3; ++j) put(s, 2.0f * (p.sx[j] + xoff), 2.0f * p.sy[j], iz ? iz[j] : 0.0f, cls, view);
  return true;
}

bool push_flat(RpStream *s, const FgPrim &p, float xoff, int cls) { return push_tri(s, p, xoff, cls, nullptr, 0); }

// The payload holds x, y, width and height. Its position still includes the display origin, which
// is subtracted here because recorded triangles are already relative to it.
bool push_rect(RpStream *s, const FgFrameList &l, const int32_t *w, float xoff) {
  const float x = float(w[0] - l.disp_x) + xoff, y = float(w[1] - l.disp_y);
  return rp_push_quad(s, 2.0f * x, 2.0f * y, 2.0f * (x + float(w[2])), 2.0f * (y + float(w[3])));
}

bool traced(const FgPrim &p) { return p.src[0] || p.src[1] || p.src[2]; }
// A missing precise depth is stored as 0, so one such vertex rejects the triangle. This also keeps
// the divisions in precise_warp defined.
bool depths_ok(const FgPrim &p) { return p.pz[0] >= 1.0f && p.pz[1] >= 1.0f && p.pz[2] >= 1.0f; }
float extent(const float v[3]) { return std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]}); }
bool wide(const FgPrim &p) { return extent(p.sx) > kWideX || extent(p.sy) > kWideY; }

float area(const FgCamView &v) { return (v.x2 - v.x1) * (v.y2 - v.y1); }

struct Ctx {
  const RpScene &sc;
  bool view_ok(int v) const { return v >= 0 && v < int(sc.fit->views) && sc.fit->view[v].ok; }
  // The fourth value of V is the flag rp_scene_init sets when at least one static vertex gave the
  // view a projection centre.
  bool estimated(int v) const { return v >= 0 && v < kFgMaxViews && sc.V[v][3] != 0.0f; }
  // Size is judged against the largest view of the fit: if that covers 320 by 240, or 76800 square
  // pixels, a view needs at least 11520 to count as large.
  bool large(int v) const { return v >= 0 && v < int(sc.fit->views) && area(sc.fit->view[v]) >= kSmallView * sc.max_area; }
  // The first ok view drawn into the primitive's area.
  int view_of_key(uint32_t key, bool need_ok) const {
    for (uint32_t v = 0; v < sc.fit->views; ++v)
      if (sc.fit->view[v].key == key && (!need_ok || sc.fit->view[v].ok)) return int(v);
    return -1;
  }
};

// All three vertices get the same tiny inverse depth, equal to a depth of one million units,
// instead of their own. Without a fitted view and a projection centre the triangle is kept in
// place.
bool far_test(RpStream *s, const Ctx &c, const FgPrim &p, float xo, int w) {
  if (c.view_ok(w) && c.estimated(w)) {
    const float iz[3] = {kFarDepth, kFarDepth, kFarDepth};
    return push_tri(s, p, xo, kRpFar, iz, w);
  }
  return push_flat(s, p, xo, kRpKeep);
}

// pz_scale converts precise depth to view-space units, so both kinds of warped triangle share one
// depth scale: a pz of 200 with scale 4 gives 1/800.
bool precise_warp(RpStream *s, const FgPrim &p, float xo, float pz_scale, int w) {
  const float iz[3] = {1.0f / (p.pz[0] * pz_scale), 1.0f / (p.pz[1] * pz_scale), 1.0f / (p.pz[2] * pz_scale)};
  return push_tri(s, p, xo, kRpWarp, iz, w);
}

// Elements 2, 5 and 8 are the view-space z of the three vertices. Callers have checked that each
// is at least 1.
bool view_warp(RpStream *s, const FgPrim &p, float xo, int v) {
  const float iz[3] = {1.0f / p.v[2], 1.0f / p.v[5], 1.0f / p.v[8]};
  return push_tri(s, p, xo, kRpWarp, iz, v);
}

// Tries the strongest evidence first: three usable vertices in one view, then precise depth for
// untraced triangles, then the view of a single usable vertex, and last any view a vertex is
// assigned to. Each step down gives a coarser class.
bool newer_triangle(RpStream *s, const Ctx &c, const FgPrimList &prims, uint32_t pi, bool hud, float xo,
                    float pz_scale) {
  const FgPrim &p = prims.p[pi];
  const FgVertexClass *vc = c.sc.cls + 3 * pi;
  const int small_cls = hud ? kRpPrevious : kRpCopy;
  int car = -1;  // evaluated once, when a follower asks
  bool usable[3];
  for (int j = 0; j < 3; ++j) {
    bool u = vc[j].cls == kFgStatic;
    if (vc[j].cls == kFgFollower) {
      if (car < 0) car = rp_is_car(&prims, pi, c.sc.fit, c.sc.cls);
      u = !car;
    }
    // The z limit keeps 1/z in view_warp finite and at most 1.
    usable[j] = u && p.v[3 * j + 2] >= 1.0f;
  }
  int v = -1;
  for (int j = 0; j < 3 && v < 0; ++j)
    if (usable[j]) v = vc[j].view;
  // One warp applies one view's motion to the whole triangle, so the vertices must agree on the
  // view.
  const bool all = usable[0] && usable[1] && usable[2] && vc[0].view == vc[1].view && vc[1].view == vc[2].view;
  if (all && c.estimated(v) && c.view_ok(v)) return c.large(v) ? view_warp(s, p, xo, v) : push_flat(s, p, xo, small_cls);
  if (!traced(p)) {
    if (depths_ok(p) && c.sc.fit->views) {
      const int w = c.view_of_key(p.view_key, true);
      if (w >= 0 && c.estimated(w) && c.large(w)) return precise_warp(s, p, xo, pz_scale, w);
    }
    return push_flat(s, p, xo, small_cls);
  }
  if (v >= 0 && v < kFgMaxViews) {
    if (!c.large(v)) return push_flat(s, p, xo, small_cls);
    return wide(p) ? far_test(s, c, p, xo, v) : push_flat(s, p, xo, kRpKeep);
  }
  // Here the triangle is traced but no vertex is usable, for example because it is a car or its
  // vertices are inferred. The view of an unusable vertex can still place a wide triangle as far
  // background.
  if (!wide(p)) return push_flat(s, p, xo, kRpKeep);
  int w = -1;
  for (int j = 0; j < 3 && w < 0; ++j)
    if (vc[j].view >= 0) w = vc[j].view;
  return w >= 0 && w < kFgMaxViews ? far_test(s, c, p, xo, w) : push_flat(s, p, xo, kRpKeep);
}

// Overlay pieces of one frame stamped as "copy": drawn last without a depth
// test, they win over whatever the first pass put under them.
bool hud_pass(RpStream *s, const Ctx &c, const FgFrameList &l, const uint8_t *hud, float xo) {
  if (!l.valid || l.count == 0) return true;
  for (uint32_t i = 0; i < l.count; ++i) {
    const int op = fg_list_op(&l, i);
    if (fg_op_is_rect(op)) {
      const int32_t *w = fg_list_payload(&l, i);
      if (w[2] <= kHudW && w[3] <= kHudH && !push_rect(s, l, w, xo)) return false;
      continue;
    }
    if (!fg_op_is_triangle(op)) continue;
    const FgPrim *p = fg_list_prim(&l, i);
    if (!p) continue;
    // The flag array is indexed by primitive, not by list entry, hence the pointer difference.
    const bool flagged = hud && !traced(*p) && hud[p - l.prims.p];
    const float aw = p->area[2] - p->area[0], ah = p->area[3] - p->area[1];
    // In a small drawing area even traced triangles count as overlay; elsewhere only untraced ones
    // up to the size limit do.
    if (c.sc.fit->views && aw > 0 && ah > 0 && aw * ah < kSmallView * c.sc.max_area) {
      if (!flagged && !push_flat(s, *p, xo, kRpCopy)) return false;
    } else if (!traced(*p) && extent(p->sx) <= kHudW && extent(p->sy) <= kHudH) {
      if (!flagged && !push_flat(s, *p, xo, kRpCopy)) return false;
    }
  }
  return true;
}

// The older frame has no vertex classes of its own, so each vertex looks up its source key in the
// map built from the newer frame. The map must be sorted by key for the binary search.
bool older_triangle(RpStream *s, const Ctx &c, const FgPrim &p, const RpVertexMapEntry *vm, uint32_t nvm, float xo,
                    float pz_scale) {
  if (!traced(p) && depths_ok(p)) {
    const int w = c.view_of_key(p.view_key, true);
    if (w >= 0) return c.large(w) ? precise_warp(s, p, xo, pz_scale, w) : push_flat(s, p, xo, kRpCopy);
  }
  int views[3];
  for (int j = 0; j < 3; ++j) {
    // The negated comparison also sends a NaN depth to copy.
    if (!p.src[j] || !(p.v[3 * j + 2] >= 1.0f)) return push_flat(s, p, xo, kRpCopy);
    const RpVertexMapEntry *e = std::lower_bound(vm, vm + nvm, p.src[j],
                                                 [](const RpVertexMapEntry &a, uint32_t k) { return a.key < k; });
    if (e != vm + nvm && e->key == p.src[j]) {
      // The first follower found decides for the whole triangle; later vertices are not examined.
      if (e->cls == kFgFollower) {
        const int w = wide(p) ? c.view_of_key(p.view_key, true) : -1;
        if (w >= 0) {
          const float iz[3] = {kFarDepth, kFarDepth, kFarDepth};
          return push_tri(s, p, xo, kRpFar, iz, w);
        }
        return push_flat(s, p, xo, kRpKeep);
      }
      views[j] = e->view;
      if (views[j] < 0) return push_flat(s, p, xo, kRpCopy);
    } else {
      // A vertex the newer frame did not draw falls back to the view of its drawing area. A failed
      // view is accepted here because view_ok is tested at the end.
      views[j] = c.view_of_key(p.view_key, false);
      if (views[j] < 0) return push_flat(s, p, xo, kRpCopy);
    }
  }
  if (views[0] != views[1] || views[1] != views[2]) return push_flat(s, p, xo, kRpCopy);
  const int v = views[0];
  return c.view_ok(v) && c.large(v) ? view_warp(s, p, xo, v) : push_flat(s, p, xo, kRpCopy);
}

}  // namespace

extern "C" {

// Averages, per view, the projection centre and H over its static vertices. A vertex at x 50, z
// 400, H 320 projects to 40, so if drawn at screen x 200 it votes for a centre of 160.
void rp_scene_init(RpScene *sc, const FgCamFit *fit, const FgVertexClass *cls, const FgPrimList *newer) {
  sc->fit = fit;
  sc->cls = cls;
  double sum[kFgMaxViews][3] = {};
  uint32_t n[kFgMaxViews] = {};
  for (uint32_t i = 0; i < 3 * newer->count; ++i) {
    const FgPrim &p = newer->p[i / 3];
    const int j = int(i % 3), v = cls[i].view;
    const float z = p.v[3 * j + 2], h = p.h[j];
    if (cls[i].cls != kFgStatic || v < 0 || v >= kFgMaxViews || !(z >= 1.0f) || !(h > 0.0f)) continue;
    // Screen minus projected position: the projection centre of the view.
    sum[v][0] += p.sx[j] - p.v[3 * j] * h / z;
    sum[v][1] += p.sy[j] - p.v[3 * j + 1] * h / z;
    sum[v][2] += h;
    ++n[v];
  }
  for (int v = 0; v < kFgMaxViews; ++v) {
    if (n[v]) {
      for (int k = 0; k < 3; ++k) sc->V[v][k] = float(sum[v][k] / n[v]);
      sc->V[v][3] = 1.0f;
    } else {
      // A view with no samples gets H 1 and a cleared flag, which estimated() reads.
      sc->V[v][0] = sc->V[v][1] = sc->V[v][3] = 0.0f;
      sc->V[v][2] = 1.0f;
    }
  }
  sc->max_area = 0.0f;
  for (uint32_t v = 0; v < fit->views; ++v) sc->max_area = std::max(sc->max_area, area(fit->view[v]));
}

// Returns the median ratio of view-space z to precise depth, so a few odd vertices do not shift
// it. Too few samples or a failed allocation give the neutral scale 1.
float rp_pz_scale(const FgPrimList *prims, float **scratch, uint32_t *cap) {
  const uint32_t need = 3 * prims->count;
  if (*cap < need) {
    float *p = static_cast<float *>(std::realloc(*scratch, size_t(need) * sizeof(float)));
    if (!p) return 1.0f;
    *scratch = p;
    *cap = need;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < need; ++i) {
    const FgPrim &p = prims->p[i / 3];
    const int j = int(i % 3);
    if (p.src[j] && p.v[3 * j + 2] >= 1.0f && p.pz[j] >= 1.0f) (*scratch)[n++] = p.v[3 * j + 2] / p.pz[j];
  }
  if (n < kMinDepthSamples) return 1.0f;
  std::sort(*scratch, *scratch + n);
  return (*scratch)[n / 2];
}

// Moves each vertex back by the full camera motion and compares it with its recorded first-frame
// position. A gap above 4% of depth plus one, such as 20 units at depth 499, means it did not
// stand still in the world. One such vertex is enough, but all three must be followers.
int rp_is_car(const FgPrimList *prims, uint32_t index, const FgCamFit *fit, const FgVertexClass *cls) {
  const FgPrim &p = prims->p[index];
  bool moved = false;
  for (int j = 0; j < 3; ++j) {
    const FgVertexClass &c = cls[3 * index + j];
    if (c.cls != kFgFollower || c.view < 0) return 0;
    float M[9], T[3];
    if (!fg_view_affine(fit, c.view, 0.0, M, T)) return 0;
    const float *P = p.v + 3 * j;
    const float ax = M[0] * P[0] + M[1] * P[1] + M[2] * P[2] + T[0] - c.x;
    const float ay = M[3] * P[0] + M[4] * P[1] + M[5] * P[2] + T[1] - c.y;
    const float az = M[6] * P[0] + M[7] * P[1] + M[8] * P[2] + T[2] - c.z;
    if (std::sqrt(ax * ax + ay * ay + az * az) > (std::fabs(P[2]) + 1.0f) * kCarTolerance) moved = true;
  }
  return moved ? 1 : 0;
}

// Takes stream coordinates, already doubled, and emits two triangles that share a diagonal.
int rp_push_quad(RpStream *s, float x0, float y0, float x1, float y1) {
  if (!reserve(s, 6)) return 0;
  const float q[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto &v : q) put(s, v[0], v[1], 0.0f, kRpCopy, 0);
  return 1;
}

// Appends to the stream in draw order, then adds the overlay passes, which must come last to win.
// A return of 0 can leave part of the frame in the stream.
int rp_build_newer(RpStream *s, const RpScene *sc, const FgFrameList *newer, const FgFrameList *older,
                   const uint8_t *hud, float xo, float pz_scale) {
  const Ctx c{*sc};
  for (uint32_t i = 0; i < newer->count; ++i) {
    const int op = fg_list_op(newer, i);
    if (fg_op_is_rect(op)) {
      if (!push_rect(s, *newer, fg_list_payload(newer, i), xo)) return 0;
      continue;
    }
    if (!fg_op_is_triangle(op)) continue;
    const FgPrim *p = fg_list_prim(newer, i);
    if (!p) continue;
    const uint32_t pi = uint32_t(p - newer->prims.p);
    if (!newer_triangle(s, c, newer->prims, pi, hud && hud[pi], xo, pz_scale)) return 0;
  }
  if (!hud_pass(s, c, *newer, hud, xo)) return 0;
  // The older frame's overlay is shifted by the difference of the two wide offsets to line up with
  // the newer frame.
  if (older && !hud_pass(s, c, *older, nullptr, xo + float(older->wide_off - newer->wide_off))) return 0;
  return 1;
}

// The buffer is sized for every vertex, but untraced ones are skipped, so only the first n entries
// are valid. A key shared by several triangles appears once per vertex.
int rp_vertex_map(const FgFrameList *newer, const FgVertexClass *cls, RpVertexMapEntry **vm, uint32_t *cap,
                  uint32_t *n) {
  const uint32_t need = 3 * newer->prims.count;
  if (*cap < need) {
    auto *p = static_cast<RpVertexMapEntry *>(std::realloc(*vm, size_t(need) * sizeof(RpVertexMapEntry)));
    if (!p) return 0;
    *vm = p;
    *cap = need;
  }
  *n = 0;
  for (uint32_t i = 0; i < need; ++i) {
    const uint32_t key = newer->prims.p[i / 3].src[i % 3];
    if (key) (*vm)[(*n)++] = RpVertexMapEntry{key, cls[i].cls, cls[i].view};
  }
  std::sort(*vm, *vm + *n, [](const RpVertexMapEntry &a, const RpVertexMapEntry &b) { return a.key < b.key; });
  return 1;
}

int rp_build_older(RpStream *s, const RpScene *sc, const FgFrameList *older, const RpVertexMapEntry *vm, uint32_t nvm,
                   float xo, float pz_scale) {
  const Ctx c{*sc};
  for (uint32_t i = 0; i < older->count; ++i) {
    const int op = fg_list_op(older, i);
    if (fg_op_is_rect(op)) {
      if (!push_rect(s, *older, fg_list_payload(older, i), xo)) return 0;
      continue;
    }
    if (!fg_op_is_triangle(op)) continue;
    const FgPrim *p = fg_list_prim(older, i);
    if (p && !older_triangle(s, c, *p, vm, nvm, xo, pz_scale)) return 0;
  }
  return 1;
}

// Clearing the struct as well lets the stream be filled again, starting from the initial capacity.
void rp_stream_free(RpStream *s) {
  std::free(s->v);
  *s = RpStream{};
}
}
