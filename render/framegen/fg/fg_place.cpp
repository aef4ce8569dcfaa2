// render/framegen/fg/fg_place.cpp — placement of a frame's vertices at a
// fraction of the fitted camera motion, the view affines the GPU warp uses,
// and the matching of untraced 2D pieces (HUD) between two frames.
//
// Index: partial motion; affines; placement (camera, snapping, averaging,
// welding, small views, margins); HUD matching.
//
// All working arrays are allocated per call; an allocation failure skips
// only the step concerned, leaving recorded positions.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/framegen/fg/fg_camera.h"

namespace {

constexpr double kSmallView = 0.15;     // share of the largest view's area
constexpr float kCell = 16.0f;          // snapping grid, guest pixels
// Counted in cells, so the grid reaches from 16 × -64 = -1024 to the cell that starts at 16 × 128
// = 2048 guest pixels; vertices further out are never snapped.
constexpr int kGridLo = -64, kGridHi = 128;
// Limit on the cells in one edge's bounding box; an edge covering more is skipped, which bounds
// the work a very long diagonal can cause.
constexpr int kMaxEdgeCells = 4096;
constexpr float kSnapDistance = 0.75f;  // pixels from a placed edge
constexpr int kHudMisses = 8;
// Largest width or height in guest pixels of a primitive that fg_hud_match may flag.
constexpr float kHudExtent = 48.0f;

// One view's motion: r and t are the whole step from the older to the newer frame, rs and st the
// share s of it. Row-major matrices.
struct Partial {
  double r[9], rs[9], st[3], t[3];
};

// Slerp from the identity to the view's rotation, and the partial translation.
void partial_motion(const FgCamView &v, double s, Partial &m) {
  q_to_m(v.q, m.r);
  // The absolute value, together with the sign g below, picks the shorter of the two equivalent
  // rotations, and the limit of 1.0 keeps acos defined after rounding.
  const double aw = std::min(std::fabs(v.q[0]), 1.0);
  const double h = std::acos(aw);
  const double sn = std::sqrt(std::max(1.0 - aw * aw, 0.0));
  double qs[4] = {1, 0, 0, 0};
  // Near the identity the axis would come from a division by almost zero, so qs stays the identity
  // and only the translation is scaled.
  if (sn > 1e-9) {
    const double g = v.q[0] >= 0 ? 1.0 : -1.0;
    // h is half the rotation angle, so h · s is the half angle of the partial turn. A 20 degree
    // rotation has h = 10; at s = 0.5 the quaternion is built from 5 degrees, a 10 degree turn.
    const double S = std::sin(2.0 * h * 0.5 * s), C = std::cos(2.0 * h * 0.5 * s);
    qs[0] = C;
    for (int k = 1; k < 4; ++k) qs[k] = g * v.q[k] / sn * S;
  }
  q_to_m(qs, m.rs);
  for (int k = 0; k < 3; ++k) m.t[k] = v.t[k], m.st[k] = s * v.t[k];
}

// rs · rᵀ
void back_matrix(const Partial &m, double out[9]) {
  // The product first undoes the whole rotation and then applies the partial one. It takes
  // newer-frame directions to the fraction s: the identity at s = 1, the plain inverse rotation at
  // s = 0.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += m.rs[3 * i + k] * m.r[3 * j + k];
      out[3 * i + j] = sum;
    }
}

void apply(const double m[9], const double p[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * p[0] + m[3 * i + 1] * p[1] + m[3 * i + 2] * p[2];
}

// The sign is tested before the unsigned comparison, so a negative view is rejected and the result
// can index fit->view directly.
bool valid_view(const FgCamFit *fit, int view) { return fit && view >= 0 && uint32_t(view) < fit->views; }

// Vertices of these two classes get an offset of their own in vertex_offsets; inferred ones borrow
// theirs from them.
bool placed_class(uint8_t c) { return c == kFgStatic || c == kFgFollower; }

// One position's key with the sum of the motions added there and their number; the users divide sx
// and sy by n to get the mean.
struct Bucket {
  int32_t kx, ky;
  float sx, sy;
  uint32_t n;
};

// Open-addressing table keyed by positions in sixteenths of a pixel.
struct Table {
  std::vector<Bucket> b;
  std::vector<uint8_t> used;
  uint32_t mask = 0;
  bool init(uint32_t items) {
    // A power of two lets mask replace a modulo. At least twice the item count leaves half the
    // slots free, which is what ends the probe loop in find; 100 items give 256 slots. Callers
    // must not insert more distinct keys than they announced.
    uint32_t n = 64;
    while (n < 2 * items) n *= 2;
    try {
      b.assign(n, Bucket{});
      used.assign(n, 0);
    } catch (...) {
      return false;
    }
    mask = n - 1;
    return true;
  }
  uint32_t slot(int32_t kx, int32_t ky) const {
    return (uint32_t(kx) * 73856093u ^ uint32_t(ky) * 19349663u) & mask;
  }
  // Linear probing: an unused slot proves the key absent. The table never grows or moves, so a
  // returned pointer stays good until the table is destroyed, which weld relies on.
  Bucket *find(int32_t kx, int32_t ky, bool insert) {
    for (uint32_t s = slot(kx, ky);; s = (s + 1) & mask) {
      if (!used[s]) {
        if (!insert) return nullptr;
        used[s] = 1;
        b[s] = Bucket{kx, ky, 0, 0, 0};
        return &b[s];
      }
      if (b[s].kx == kx && b[s].ky == ky) return &b[s];
    }
  }
};

// Rounding to the nearest sixteenth joins positions that differ only by float noise: 10.0 and
// 10.03 both become 160.
int32_t sixteenths(float v) { return int32_t(std::lrint(16.0 * double(v))); }

bool prim_traced(const FgPrim &p) { return p.src[0] || p.src[1] || p.src[2]; }

// Snaps inferred vertices that lie on a placed edge onto that edge's motion.
void snap_inferred(const FgPrimList &l, const FgVertexClass *cls, std::vector<float> &dx, std::vector<float> &dy,
                   std::vector<uint8_t> &snapped) {
  const uint32_t nv = 3 * l.count;
  auto cell = [](float v) { return int(std::floor(v / kCell)); };
  // The bounds start inverted, so a list without vertices returns below before any grid is
  // allocated.
  int gx0 = kGridHi, gy0 = kGridHi, gx1 = kGridLo, gy1 = kGridLo;
  for (uint32_t i = 0; i < nv; ++i) {
    const float x = l.p[i / 3].sx[i % 3], y = l.p[i / 3].sy[i % 3];
    gx0 = std::min(gx0, std::clamp(cell(x), kGridLo, kGridHi));
    gy0 = std::min(gy0, std::clamp(cell(y), kGridLo, kGridHi));
    gx1 = std::max(gx1, std::clamp(cell(x), kGridLo, kGridHi));
    gy1 = std::max(gy1, std::clamp(cell(y), kGridLo, kGridHi));
  }
  if (gx1 < gx0 || gy1 < gy0) return;
  const int gw = gx1 - gx0 + 1, gh = gy1 - gy0 + 1;
  // Each cell holds a linked list of inferred vertices: head has the latest vertex of the cell,
  // next the one before it, -1 the end.
  std::vector<int32_t> head(size_t(gw) * gh, -1), next(nv, -1);
  // Starting at the snap distance makes one comparison serve both as the limit and as the search
  // for the nearest edge.
  std::vector<float> best(nv, kSnapDistance);
  for (uint32_t i = 0; i < nv; ++i) {
    if (cls[i].cls != kFgInferred) continue;
    const int cx = cell(l.p[i / 3].sx[i % 3]), cy = cell(l.p[i / 3].sy[i % 3]);
    // The bounds were clamped but these cells are not, so a vertex far outside the grid must be
    // dropped before it indexes head.
    if (cx < gx0 || cx > gx1 || cy < gy0 || cy > gy1) continue;
    int32_t &h = head[size_t(cy - gy0) * gw + (cx - gx0)];
    next[i] = h;
    h = int32_t(i);
  }
  for (uint32_t p = 0; p < l.count; ++p) {
    const FgPrim &pr = l.p[p];
    for (int e = 0; e < 3; ++e) {
      const uint32_t ia = 3 * p + e, ib = 3 * p + (e + 1) % 3;
      // Both ends must have a motion of their own. As only inferred vertices are written here, no
      // snap changes the offsets another snap reads.
      if (!placed_class(cls[ia].cls) || !placed_class(cls[ib].cls)) continue;
      const float ax = pr.sx[e], ay = pr.sy[e], ex = pr.sx[(e + 1) % 3] - ax, ey = pr.sy[(e + 1) % 3] - ay;
      const float l2 = ex * ex + ey * ey;
      // Edges shorter than a pixel give no reliable direction, and l2 is the divisor below.
      if (l2 < 1.0f) continue;
      const int x0 = std::max(std::min(cell(ax), cell(ax + ex)), gx0), x1 = std::min(std::max(cell(ax), cell(ax + ex)), gx1);
      const int y0 = std::max(std::min(cell(ay), cell(ay + ey)), gy0), y1 = std::min(std::max(cell(ay), cell(ay + ey)), gy1);
      if (x1 < x0 || y1 < y0 || int64_t(x1 - x0 + 1) * (y1 - y0 + 1) > kMaxEdgeCells) continue;
      for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx)
          for (int32_t v = head[size_t(cy - gy0) * gw + (cx - gx0)]; v >= 0; v = next[v]) {
            const float vx = l.p[v / 3].sx[v % 3] - ax, vy = l.p[v / 3].sy[v % 3] - ay;
            // Position of the vertex's projection along the edge, 0 at ia and 1 at ib. The ends
            // themselves are excluded; vertices there are left to averaging and welding.
            const float u = (vx * ex + vy * ey) / l2;
            if (!(u > 0.0f && u < 1.0f)) continue;
            const float d = std::hypot(vx - u * ex, vy - u * ey);
            // Strictly nearer, so at equal distance the first edge in list order wins.
            if (!(d < best[v])) continue;
            best[v] = d;
            snapped[v] = 1;
            // The offset is interpolated like the position: with ends moving 2 and 4 pixels, a
            // vertex at u = 0.25 moves 2.5 and stays on the moved edge.
            dx[v] = dx[ia] + (dx[ib] - dx[ia]) * u;
            dy[v] = dy[ia] + (dy[ib] - dy[ia]) * u;
          }
    }
  }
}

// Unsnapped inferred vertices take the mean motion of the triangles they
// belong to, pooled by position so every triangle at a point agrees.
uint32_t average_inferred(const FgPrimList &l, const FgVertexClass *cls, std::vector<float> &dx,
                          std::vector<float> &dy, const uint8_t *snapped, uint32_t inferred) {
  Table tab;
  if (!tab.init(inferred)) return 0;
  uint32_t disagree = 0;
  for (uint32_t p = 0; p < l.count; ++p) {
    double mx = 0, my = 0;
    int n = 0;
    for (int j = 0; j < 3; ++j) {
      const uint32_t i = 3 * p + j;
      if (placed_class(cls[i].cls) && !std::isnan(dx[i])) mx += dx[i], my += dy[i], ++n;
    }
    // A triangle without a placed vertex has no motion to offer and must not pull the pooled mean
    // towards zero.
    if (n == 0) continue;
    mx /= n;
    my /= n;
    double spread = 0;
    for (int j = 0; j < 3; ++j) {
      const uint32_t i = 3 * p + j;
      if (placed_class(cls[i].cls) && !std::isnan(dx[i]))
        spread = std::max(spread, (dx[i] - mx) * (dx[i] - mx) + (dy[i] - my) * (dy[i] - my));
    }
    for (int j = 0; j < 3; ++j) {
      const uint32_t i = 3 * p + j;
      if (cls[i].cls != kFgInferred || (snapped && snapped[i])) continue;
      // The spread is a squared distance, so this counts inferred vertices in triangles where some
      // placed corner moves more than one pixel away from the mean.
      if (spread > 1.0) ++disagree;
      // Each triangle adds its mean once per inferred corner. Means of 2 and 4 pixels at a shared
      // point give 3 for both triangles.
      Bucket *b = tab.find(sixteenths(l.p[p].sx[j]), sixteenths(l.p[p].sy[j]), true);
      b->sx += float(mx);
      b->sy += float(my);
      ++b->n;
    }
  }
  for (uint32_t i = 0; i < 3 * l.count; ++i) {
    if (cls[i].cls != kFgInferred || (snapped && snapped[i])) continue;
    const Bucket *b = tab.find(sixteenths(l.p[i / 3].sx[i % 3]), sixteenths(l.p[i / 3].sy[i % 3]), false);
    // No bucket means that no triangle at this point had a placed corner; the offset then stays as
    // it was.
    if (b) dx[i] = b->sx / float(b->n), dy[i] = b->sy / float(b->n);
  }
  return disagree;
}

// Coincident vertices of one view take one motion, so shared edges stay shut.
void weld(const FgPrimList &l, const FgVertexClass *cls, std::vector<float> &dx, std::vector<float> &dy) {
  const uint32_t nv = 3 * l.count;
  Table tab;
  if (!tab.init(nv)) return;
  std::vector<Bucket *> at;
  try {
    at.assign(nv, nullptr);
  } catch (...) {
    return;
  }
  for (uint32_t i = 0; i < nv; ++i) {
    if (cls[i].cls == kFgUnplaced) continue;
    // The view goes into the top byte of the x key, so vertices at the same pixel in different
    // views are not averaged together. For x = 100 the key is 0x640 in view 0 and 0x1000640 in
    // view 1.
    const int32_t kx = sixteenths(l.p[i / 3].sx[i % 3]) ^ int32_t(uint32_t(int32_t(cls[i].view)) << 24);
    Bucket *b = at[i] = tab.find(kx, sixteenths(l.p[i / 3].sy[i % 3]), true);
    b->sx += dx[i];
    b->sy += dy[i];
    ++b->n;
  }
  for (uint32_t i = 0; i < nv; ++i)
    if (at[i]) dx[i] = at[i]->sx / float(at[i]->n), dy[i] = at[i]->sy / float(at[i]->n);
}

float view_area(const FgCamView &v) { return (v.x2 - v.x1) * (v.y2 - v.y1); }

// The screen offsets of every placed vertex at the fraction s of the
// camera's motion; counts the near-limit clamps and inferred vertices.
void vertex_offsets(const FgPrimList &list, const FgCamFit *fit, const FgVertexClass *cls, double s,
                    const Partial *mot, const double (*back)[9], std::vector<float> &dx, std::vector<float> &dy,
                    uint32_t &clamps, uint32_t &inferred) {
  const uint32_t nv = 3 * list.count;
  for (uint32_t i = 0; i < nv; ++i) {
    const FgPrim &p = list.p[i / 3];
    const int j = int(i % 3);
    const FgVertexClass &c = cls[i];
    // The count decides whether the snapping and averaging steps run at all, and it sizes the
    // averaging table.
    inferred += c.cls == kFgInferred;
    if (!placed_class(c.cls)) continue;
    const double P[3] = {p.v[3 * j], p.v[3 * j + 1], p.v[3 * j + 2]};
    double Q[3];
    if (c.cls == kFgFollower) {
      // The class record holds the follower's position at s = 0, so it travels in a straight line
      // from there to its recorded position at s = 1.
      const double A[3] = {c.x, c.y, c.z};
      for (int k = 0; k < 3; ++k) Q[k] = A[k] + (P[k] - A[k]) * s;
    } else {
      if (!valid_view(fit, c.view)) continue;
      const Partial &m = mot[c.view];
      // The whole translation is removed, the rotation is replaced by its partial share, then the
      // partial translation is added. This gives the older position at s = 0 and the recorded one
      // at s = 1.
      const double rel[3] = {P[0] - m.t[0], P[1] - m.t[1], P[2] - m.t[2]};
      apply(back[c.view], rel, Q);
      for (int k = 0; k < 3; ++k) Q[k] += m.st[k];
    }
    // Without a usable depth the projection cannot be divided; the vertex keeps a zero offset. The
    // negated test also rejects NaN.
    if (!(P[2] >= 1.0)) continue;
    // Geometry must not pass the near limit on its way between the frames.
    const double zmin = std::max(0.25 * P[2], 16.0);
    if (zmin > Q[2]) ++clamps;
    Q[2] = std::max(Q[2], zmin);
    const double H = p.h[j];
    // The difference of two projections, so the projection centre cancels out. With H = 256 and x
    // = 50, moving from depth 100 to 200 gives 64 - 128 = -64 pixels.
    dx[i] = float(Q[0] * H / Q[2] - P[0] * H / P[2]);
    dy[i] = float(Q[1] * H / Q[2] - P[1] * H / P[2]);
  }
}

// How far placed vertices moved off each view's edges.
void view_margins(const FgPrimList &list, const FgCamFit *fit, const FgVertexClass *cls, const std::vector<float> &dx,
                  const std::vector<float> &dy, FgViewMargins *margins) {
  const uint32_t nv = 3 * list.count;
  for (uint32_t i = 0; i < nv; ++i) {
    const FgVertexClass &c = cls[i];
    if (c.view < 0 || c.cls == kFgUnplaced || std::isnan(dx[i]) || !valid_view(fit, c.view)) continue;
    const FgCamView &v = fit->view[c.view];
    FgViewMargins &m = margins[c.view];
    const float x = list.p[i / 3].sx[i % 3], y = list.p[i / 3].sy[i % 3];
    // Only vertices recorded within a pixel of the edge, or beyond it, count. With x1 = 0, a
    // vertex at 0.5 that moves by 3 leaves a gap of 3.5; outward moves are negative and lose to
    // the zero set by fg_cam_place.
    if (v.x1 + 1 >= x) m.left = std::max(m.left, x + dx[i] - v.x1);
    if (v.y1 + 1 >= y) m.top = std::max(m.top, y + dy[i] - v.y1);
    if (v.x2 - 1 <= x) m.right = std::max(m.right, v.x2 - (x + dx[i]));
    if (v.y2 - 1 <= y) m.bottom = std::max(m.bottom, v.y2 - (y + dy[i]));
  }
}

}  // namespace

extern "C" {

// Folds the static-vertex formula of vertex_offsets into one affine: M = rs · rᵀ and T = s · t - M
// · t, taking newer-frame view space to the fraction s. Returns 0 with M and T untouched for an
// invalid view.
int fg_view_affine(const FgCamFit *fit, int view, double s, float M[9], float T[3]) {
  if (!valid_view(fit, view)) return 0;
  Partial m;
  partial_motion(fit->view[view], s, m);
  double b[9], mt[3];
  back_matrix(m, b);
  apply(b, m.t, mt);
  for (int k = 0; k < 9; ++k) M[k] = float(b[k]);
  for (int k = 0; k < 3; ++k) T[k] = float(m.st[k] - mt[k]);
  return 1;
}

// The counterpart for points in the older frame's view space: they have not yet moved, so the
// partial rotation and translation apply directly, and s = 0 gives the identity.
int fg_view_affine_older(const FgCamFit *fit, int view, double s, float M[9], float T[3]) {
  if (!valid_view(fit, view)) return 0;
  Partial m;
  partial_motion(fit->view[view], s, m);
  for (int k = 0; k < 9; ++k) M[k] = float(m.rs[k]);
  for (int k = 0; k < 3; ++k) T[k] = float(m.st[k]);
  return 1;
}

// px and py need three floats per primitive, margins kFgMaxViews entries. The steps build on each
// other: own offsets, inferred ones, welding, then the small-view hold. The fit's counters are
// written only when the camera step runs.
void fg_cam_place(const FgPrimList *list, FgCamFit *fit, const FgVertexClass *cls, double s, float *px, float *py,
                  FgViewMargins *margins) {
  if (margins) std::memset(margins, 0, sizeof(FgViewMargins) * kFgMaxViews);
  const uint32_t nv = 3 * list->count;
  // The recorded positions go in first, so every early return below leaves a complete result. At s
  // >= 1 they are the answer itself.
  for (uint32_t i = 0; i < nv; ++i) px[i] = list->p[i / 3].sx[i % 3], py[i] = list->p[i / 3].sy[i % 3];
  if (!fit || !fit->ok || s >= 1.0) return;
  s = std::max(s, 0.0);
  Partial mot[kFgMaxViews];
  double back[kFgMaxViews][9];
  for (uint32_t v = 0; v < fit->views && v < kFgMaxViews; ++v) {
    partial_motion(fit->view[v], s, mot[v]);
    back_matrix(mot[v], back[v]);
  }
  std::vector<float> dx, dy;
  std::vector<uint8_t> snapped;
  try {
    dx.assign(nv, 0.0f);
    dy.assign(nv, 0.0f);
  } catch (...) {
    return;
  }
  uint32_t clamps = 0, inferred = 0;
  vertex_offsets(*list, fit, cls, s, mot, back, dx, dy, clamps, inferred);
  uint32_t disagree = 0;
  if (inferred) {
    // These functions are called from C: no allocation may throw past them.
    // Without the flag array every inferred vertex is unsnapped (none at all,
    // never a second try that would throw here); a grid that cannot be built
    // throws before any vertex moves, so clearing the flags undoes the step.
    bool flags = false;
    try {
      snapped.assign(nv, 0);
      flags = true;
      snap_inferred(*list, cls, dx, dy, snapped);
    } catch (...) {
      if (flags) std::fill(snapped.begin(), snapped.end(), uint8_t(0));
    }
    disagree = average_inferred(*list, cls, dx, dy, flags ? snapped.data() : nullptr, inferred);
  }
  // Has to follow the inferred step, because it averages inferred offsets with placed ones at the
  // same point.
  weld(*list, cls, dx, dy);
  fit->disagree = disagree;
  fit->clamps = clamps;
  // Views below 15 % of the largest view's area keep their recorded positions: beside a 320 × 240
  // view the limit is 11,520 square pixels. Done after welding, which could otherwise move them
  // again.
  if (fit->small_view && fit->views) {
    float w = 0;
    for (uint32_t v = 0; v < fit->views; ++v) w = std::max(w, view_area(fit->view[v]));
    for (uint32_t i = 0; i < nv; ++i)
      if (valid_view(fit, cls[i].view) && view_area(fit->view[cls[i].view]) < kSmallView * w) dx[i] = dy[i] = 0;
  }
  for (uint32_t i = 0; i < nv; ++i) px[i] += dx[i], py[i] += dy[i];
  if (margins) view_margins(*list, fit, cls, dx, dy, margins);
}

// Writes only matched primitives that moved, so the caller must fill px and py beforehand. t is
// the share of the way back to the older frame: from 100 with the older at 108, t = 0.25 gives
// 102.
void fg_hud_lerp(const FgPrimList *newer, const FgPrimList *older, double t, float *px, float *py,
                 float tolerance) {
  if (!newer || !older || t <= 0.0 || t >= 1.0) return;
  uint32_t cursor = 0;
  for (uint32_t i = 0; i < newer->count; ++i) {
    const FgPrim &p = newer->p[i];
    if (prim_traced(p)) continue;
    int misses = 0;
    for (uint32_t j = cursor; j < older->count; ++j) {
      const FgPrim &o = older->p[j];
      if (prim_traced(o)) continue;
      if (o.key == p.key && o.view_key == p.view_key) {
        // Matching runs forward in list order and uses each older primitive at most once, even
        // when the pair turns out too far apart to blend. A primitive without a match leaves the
        // cursor where it was.
        cursor = j + 1;
        bool close = true, moved = false;
        for (int k = 0; k < 3; ++k) {
          const float ex = o.sx[k] - p.sx[k], ey = o.sy[k] - p.sy[k];
          close = close && std::fabs(ex) <= tolerance && std::fabs(ey) <= tolerance;
          moved = moved || ex != 0.0f || ey != 0.0f;
        }
        if (close && moved)
          for (int k = 0; k < 3; ++k) {
            px[3 * i + k] = float(p.sx[k] + (o.sx[k] - p.sx[k]) * t);
            py[3 * i + k] = float(p.sy[k] + (o.sy[k] - p.sy[k]) * t);
          }
        break;
      }
      // Only untraced primitives count as misses; after eight the search gives up, which keeps one
      // vanished piece from scanning the whole older list.
      if (++misses >= kHudMisses) break;
    }
  }
}

// Flags small untraced primitives that have a moved partner in the other list; flags needs one
// byte per primitive. With no other list or no memory all flags stay 0.
void fg_hud_match(const FgPrimList *list, const FgPrimList *other, float tolerance, uint8_t *flags) {
  std::memset(flags, 0, list->count);
  if (!other) return;
  std::vector<float> px, py;
  try {
    px.resize(3 * size_t(list->count));
    py.resize(3 * size_t(list->count));
  } catch (...) {
    return;
  }
  for (uint32_t i = 0; i < 3 * list->count; ++i) px[i] = list->p[i / 3].sx[i % 3], py[i] = list->p[i / 3].sy[i % 3];
  // Any fraction strictly between 0 and 1 would do: a position that differs from the recorded one
  // afterwards shows that a partner was found and had moved.
  fg_hud_lerp(list, other, 0.5, px.data(), py.data(), tolerance);
  for (uint32_t i = 0; i < list->count; ++i) {
    const FgPrim &p = list->p[i];
    const float ex = std::max({p.sx[0], p.sx[1], p.sx[2]}) - std::min({p.sx[0], p.sx[1], p.sx[2]});
    const float ey = std::max({p.sy[0], p.sy[1], p.sy[2]}) - std::min({p.sy[0], p.sy[1], p.sy[2]});
    if (ex > kHudExtent || ey > kHudExtent) continue;
    for (int k = 0; k < 3; ++k)
      if (px[3 * i + k] != p.sx[k] || py[3 * i + k] != p.sy[k]) flags[i] = 1;
  }
}
}
