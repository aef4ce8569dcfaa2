// render/framegen/fg/fg_camera_fit.cpp — frame primitive lists and the camera
// fit between two frames: per view, pairs of traced vertices the two frames
// share, three-point random samples solved in closed form (Horn's unit
// quaternions), refinement on the inliers, and the vertex classes.
//
// Index: primitive lists and hash; rotation helpers; gathering and pairing;
// the Horn step; one view's fit; the fit of two frames.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "render/framegen/fg/fg_camera.h"

static_assert(sizeof(FgPrim) == 31 * 4, "a primitive is 31 words");

namespace {

constexpr uint32_t kFirstPrims = 1024;
constexpr uint32_t kSampleSeed = 0x9E3779B9u;
constexpr int kJacobiSweeps = 50;
constexpr int kDepthBins = 64;

struct V3 {
  double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 mul(const double m[9], V3 p) {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
          m[6] * p.x + m[7] * p.y + m[8] * p.z};
}

struct Motion {
  double q[4];
  double r[9];
  double t[3];
};

// One matched pair: the first frame's position a, the second's b, the
// second point's H and its index among the second frame's points.
struct Pair {
  V3 a, b;
  double h;
  uint32_t bi;
};

int src_cmp(const FgSourcePoint &a, const FgSourcePoint &b) {
  if (a.key != b.key) return a.key < b.key ? -1 : 1;
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.y != b.y) return a.y < b.y ? -1 : 1;
  if (a.z != b.z) return a.z < b.z ? -1 : 1;
  return 0;
}

std::vector<FgSourcePoint> gather(const FgPrimList &l, uint32_t view_key) {
  std::vector<FgSourcePoint> pts;
  for (uint32_t i = 0; i < l.count; ++i) {
    const FgPrim &p = l.p[i];
    if (p.view_key != view_key) continue;
    for (int j = 0; j < 3; ++j)
      if (p.src[j]) pts.push_back({p.src[j], p.v[3 * j], p.v[3 * j + 1], p.v[3 * j + 2], p.h[j]});
  }
  std::sort(pts.begin(), pts.end(), [](const FgSourcePoint &a, const FgSourcePoint &b) { return src_cmp(a, b) < 0; });
  // The same vertex drawn by several triangles counts once (H of the first).
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const FgSourcePoint &a, const FgSourcePoint &b) { return src_cmp(a, b) == 0; }),
            pts.end());
  return pts;
}

V3 pos(const FgSourcePoint &p) { return {p.x, p.y, p.z}; }

bool is_inlier(const Motion &m, const Pair &pr, float tol) {
  const V3 p = mul(m.r, pr.a);
  const V3 e = {p.x + m.t[0] - pr.b.x, p.y + m.t[1] - pr.b.y, p.z + m.t[2] - pr.b.z};
  const double err2 = e.x * e.x + e.y * e.y + e.z * e.z;
  // A view-space error e at depth z shows as e·H/z pixels on screen.
  const double t = double(tol) * std::max(std::fabs(pr.b.z), 1.0) / std::max(pr.h, 1.0);
  return err2 < t * t;
}

// Largest-eigenvalue eigenvector of a symmetric 4x4 matrix by cyclic Jacobi.
void jacobi_top(double a[4][4], double out[4]) {
  double v[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
    double off = 0;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-30) break;
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) {
        if (std::fabs(a[p][q]) < 1e-300) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 4; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 4; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  int best = a[0][0] < a[1][1] ? 1 : 0;
  if (a[best][best] < a[2][2]) best = 2;
  if (a[best][best] < a[3][3]) best = 3;
  for (int k = 0; k < 4; ++k) out[k] = v[k][best];
}

// One rigid fit of the given pairs; false when the quaternion degenerates.
bool horn(const Pair *const *pairs, size_t n, Motion *m) {
  V3 ca{0, 0, 0}, cb{0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    ca = {ca.x + pairs[i]->a.x, ca.y + pairs[i]->a.y, ca.z + pairs[i]->a.z};
    cb = {cb.x + pairs[i]->b.x, cb.y + pairs[i]->b.y, cb.z + pairs[i]->b.z};
  }
  ca = {ca.x / double(n), ca.y / double(n), ca.z / double(n)};
  cb = {cb.x / double(n), cb.y / double(n), cb.z / double(n)};
  double S[3][3] = {};
  for (size_t i = 0; i < n; ++i) {
    const V3 a = sub(pairs[i]->a, ca), b = sub(pairs[i]->b, cb);
    const double av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) S[r][c] += av[r] * bv[c];
  }
  const double xx = S[0][0], xy = S[0][1], xz = S[0][2], yx = S[1][0], yy = S[1][1], yz = S[1][2], zx = S[2][0],
               zy = S[2][1], zz = S[2][2];
  double N[4][4] = {{xx + yy + zz, yz - zy, zx - xz, xy - yx},
                    {yz - zy, xx - yy - zz, xy + yx, zx + xz},
                    {zx - xz, xy + yx, -xx + yy - zz, yz + zy},
                    {xy - yx, zx + xz, yz + zy, -xx - yy + zz}};
  double q[4];
  jacobi_top(N, q);
  const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (norm == 0.0) return false;
  const double sign = q[0] < 0 ? -1.0 : 1.0;
  for (int k = 0; k < 4; ++k) m->q[k] = sign * q[k] / norm;
  q_to_m(m->q, m->r);
  const V3 rc = mul(m->r, ca);
  m->t[0] = cb.x - rc.x;
  m->t[1] = cb.y - rc.y;
  m->t[2] = cb.z - rc.z;
  return true;
}

uint32_t mark(const Motion &m, const std::vector<Pair> &pairs, float tol, std::vector<uint8_t> &flags) {
  uint32_t n = 0;
  for (size_t i = 0; i < pairs.size(); ++i) n += flags[i] = is_inlier(m, pairs[i], tol) ? 1 : 0;
  return n;
}

double median_depth(const std::vector<FgSourcePoint> &b) {
  if (b.empty()) return 0.0;
  double lo = b[0].z, hi = b[0].z;
  for (const FgSourcePoint &p : b) lo = std::min(lo, double(p.z)), hi = std::max(hi, double(p.z));
  if (hi <= lo) return lo;
  uint32_t hist[kDepthBins] = {};
  for (const FgSourcePoint &p : b) ++hist[int((p.z - lo) / (hi - lo) * 63.999)];
  uint32_t sum = 0;
  int bin = 0;
  for (; bin < kDepthBins; ++bin)
    if (2 * (sum += hist[bin]) >= b.size()) break;
  return lo + (bin + 0.5) * (hi - lo) / kDepthBins;
}

// What one view's fit hands the classification: its pairs (in the second
// frame's point order, so sorted by key, x, y, z of the second point), their
// inlier flags and the second frame's points.
struct ViewFit {
  std::vector<FgSourcePoint> b;
  std::vector<Pair> pairs;
  std::vector<uint8_t> inlier;
};

// Pairs each second-frame point with the nearest first-frame point of its
// key; a key met at two similar places in the first frame is ambiguous.
void pair_points(const std::vector<FgSourcePoint> &a, ViewFit &out) {
  for (uint32_t bi = 0; bi < out.b.size(); ++bi) {
    const FgSourcePoint &bp = out.b[bi];
    auto it = std::lower_bound(a.begin(), a.end(), bp.key,
                               [](const FgSourcePoint &p, uint32_t k) { return p.key < k; });
    const FgSourcePoint *best = nullptr;
    float bd = 0, sd = 0;
    bool have_second = false;
    for (; it != a.end() && it->key == bp.key; ++it) {
      const float dx = it->x - bp.x, dy = it->y - bp.y, dz = it->z - bp.z;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (!best || d < bd) {
        if (best) {
          sd = bd;
          have_second = true;
        }
        best = &*it;
        bd = d;
      } else {
        sd = have_second ? std::min(sd, d) : d;
        have_second = true;
      }
    }
    if (best && (!have_second || bd <= 0.5f * sd)) out.pairs.push_back({pos(*best), pos(bp), double(bp.h), bi});
  }
}

// Random samples of three pairs (a fixed sequence); the motion most pairs
// agree with, and how many do.
uint32_t sample_motion(const std::vector<Pair> &pairs, const FgCamParams &prm, Motion &best) {
  const uint32_t np = uint32_t(pairs.size());
  uint32_t best_n = 0;
  uint32_t state = np ^ kSampleSeed;
  auto draw = [&]() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % np;
  };
  std::vector<uint8_t> scratch(np);
  for (int round = 0; round < prm.iterations; ++round) {
    const uint32_t i0 = draw(), i1 = draw(), i2 = draw();
    if (i0 == i1 || i1 == i2 || i0 == i2) continue;
    const Pair *sample[3] = {&pairs[i0], &pairs[i1], &pairs[i2]};
    Motion m;
    if (!horn(sample, 3, &m)) continue;
    const uint32_t n = mark(m, pairs, prm.inlier_tol, scratch);
    if (n > best_n) {
      best_n = n;
      best = m;
    }
  }
  return best_n;
}

// Two passes that fit the motion again to its inliers.
void refine_motion(ViewFit &out, const FgCamParams &prm, Motion &best) {
  const uint32_t np = uint32_t(out.pairs.size());
  std::vector<const Pair *> in;
  in.reserve(np);
  for (int pass = 0; pass < 2; ++pass) {
    if (mark(best, out.pairs, prm.inlier_tol, out.inlier) <= 2) continue;
    in.clear();
    for (uint32_t i = 0; i < np; ++i)
      if (out.inlier[i]) in.push_back(&out.pairs[i]);
    Motion m;
    if (horn(in.data(), in.size(), &m)) best = m;
  }
}

// The view's verdict on its final motion.
void judge_view(const ViewFit &out, const FgCamParams &prm, const Motion &best, uint32_t np, FgCamView &view) {
  const double half = std::acos(std::min(std::fabs(best.q[0]), 1.0));
  const double median = median_depth(out.b);
  const double shift = std::sqrt(best.t[0] * best.t[0] + best.t[1] * best.t[1] + best.t[2] * best.t[2]);
  if (float(view.inliers) < float(np) * prm.min_inlier_ratio || view.inliers < prm.min_pairs)
    view.msg = "few inliers";
  else if (2.0 * half > prm.max_turn)
    view.msg = "camera turned too far";
  else if (median > 0 && shift > median * prm.max_move)
    view.msg = "camera moved too far";
  else
    view.ok = 1;
}

bool fit_view(const FgPrimList &first, const FgPrimList &second, const FgCamParams &prm, FgCamView &view,
              ViewFit &out) {
  const std::vector<FgSourcePoint> a = gather(first, view.key);
  out.b = gather(second, view.key);
  view.points = uint32_t(out.b.size());
  pair_points(a, out);
  const uint32_t np = uint32_t(out.pairs.size());
  view.pairs = np;
  if (np < prm.min_pairs || np == 0) {
    view.msg = "few pairs";
    return false;
  }
  out.inlier.assign(np, 0);
  Motion best{};
  if (sample_motion(out.pairs, prm, best) <= 2) {
    view.msg = "no consistent camera";
    return false;
  }
  refine_motion(out, prm, best);
  view.inliers = mark(best, out.pairs, prm.inlier_tol, out.inlier);
  std::memcpy(view.q, best.q, sizeof view.q);
  std::memcpy(view.t, best.t, sizeof view.t);
  judge_view(out, prm, best, np, view);
  return view.ok != 0;
}

bool traced(const FgPrim &p) { return p.src[0] || p.src[1] || p.src[2]; }

// Classes of the view's vertices after a successful view fit.
void classify_view(const FgPrimList &second, int vi, uint32_t key, const ViewFit &vf, const FgCamParams &prm,
                   FgVertexClass *classes) {
  for (uint32_t i = 0; i < second.count; ++i) {
    const FgPrim &p = second.p[i];
    if (p.view_key != key) continue;
    for (int j = 0; j < 3; ++j) {
      if (!p.src[j]) continue;
      FgVertexClass &c = classes[3 * i + j];
      c.cls = kFgStatic;
      c.view = int8_t(vi);
      const FgSourcePoint probe{p.src[j], p.v[3 * j], p.v[3 * j + 1], p.v[3 * j + 2], 0};
      auto it = std::lower_bound(vf.pairs.begin(), vf.pairs.end(), probe,
                                 [&](const Pair &pr, const FgSourcePoint &k) { return src_cmp(vf.b[pr.bi], k) < 0; });
      if (it == vf.pairs.end() || src_cmp(vf.b[it->bi], probe) != 0) {
        c.matched = 0;
        continue;
      }
      c.matched = 1;
      if (vf.inlier[size_t(it - vf.pairs.begin())]) continue;
      const V3 d = sub(it->a, pos(probe));
      const double dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Not explained by the camera but nearly still in view space: it
      // moves with the camera (a held object, the player's own model).
      if (dist < std::fabs(probe.z) * prm.follower_tol + 1.0) {
        c.cls = kFgFollower;
        c.x = float(it->a.x);
        c.y = float(it->a.y);
        c.z = float(it->a.z);
      }
    }
  }
}

// The views the second frame's traced primitives fall in, with their
// primitive counts; false past kFgMaxViews.
bool collect_views(const FgPrimList &second, FgCamFit *fit, uint32_t view_prims[kFgMaxViews]) {
  for (uint32_t i = 0; i < second.count; ++i) {
    const FgPrim &p = second.p[i];
    if (!traced(p)) continue;
    uint32_t v = 0;
    while (v < fit->views && fit->view[v].key != p.view_key) ++v;
    if (v == fit->views) {
      if (v == kFgMaxViews) return false;
      FgCamView &nv = fit->view[fit->views++];
      nv.key = p.view_key;
      nv.x1 = p.area[0];
      nv.y1 = p.area[1];
      nv.x2 = p.area[2];
      nv.y2 = p.area[3];
    }
    ++view_prims[v];
  }
  return true;
}

// Completion: an unmatched static vertex of a triangle that follows the
// camera cannot be trusted to move with the world, and the untraced
// vertices of a partly placed triangle are inferred from its view.
void complete_triangles(const FgPrimList &second, FgVertexClass *classes) {
  for (uint32_t i = 0; i < second.count; ++i) {
    FgVertexClass *c = classes + 3 * i;
    if (c[0].cls != kFgFollower && c[1].cls != kFgFollower && c[2].cls != kFgFollower) continue;
    for (int j = 0; j < 3; ++j)
      if (c[j].cls == kFgStatic && !c[j].matched) c[j].cls = kFgInferred;
  }
  for (uint32_t i = 0; i < second.count; ++i) {
    FgVertexClass *c = classes + 3 * i;
    const int placed = (c[0].cls != 0) + (c[1].cls != 0) + (c[2].cls != 0);
    if (placed == 0 || placed == 3) continue;
    const int8_t view = c[2].view >= 0 ? c[2].view : c[1].view >= 0 ? c[1].view : c[0].view;
    for (int j = 0; j < 3; ++j)
      if (c[j].cls == kFgUnplaced && second.p[i].src[j] == 0) {
        c[j].cls = kFgInferred;
        c[j].view = view;
      }
  }
}

// A failed view: with keep_partial and another view fitted, only its own
// vertices are dropped; otherwise nothing is placed. False for the latter.
bool keep_partial_fit(const FgCamParams &params, FgCamFit *fit, FgVertexClass *classes, uint32_t nv) {
  bool any_ok = false;
  for (uint32_t v = 0; v < fit->views; ++v) any_ok = any_ok || fit->view[v].ok;
  if (params.keep_partial && any_ok) {
    for (uint32_t i = 0; i < nv; ++i)
      if (classes[i].view >= 0 && !fit->view[classes[i].view].ok) classes[i] = FgVertexClass{0, -1, 0, 0, 0, 0};
    return true;
  }
  for (uint32_t i = 0; i < nv; ++i) classes[i].cls = kFgUnplaced;
  return false;
}

}  // namespace

extern "C" {

void fg_prims_reset(FgPrimList *l) { l->count = 0; }

void fg_prims_free(FgPrimList *l) {
  std::free(l->p);
  *l = FgPrimList{};
}

int fg_prims_add(FgPrimList *l, const FgPrim *p) {
  if (l->count == l->capacity) {
    const uint32_t cap = l->capacity ? 2 * l->capacity : kFirstPrims;
    FgPrim *q = static_cast<FgPrim *>(std::realloc(l->p, size_t(cap) * sizeof(FgPrim)));
    if (!q) return 0;
    l->p = q;
    l->capacity = cap;
  }
  l->p[l->count++] = *p;
  return 1;
}

uint32_t fg_hash(uint32_t seed, const uint32_t *words, int n) {
  uint32_t h = seed;
  for (int i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) {
      h ^= (words[i] >> (8 * b)) & 0xFFu;
      h *= 16777619u;
    }
  return h;
}

void q_to_m(const double q[4], double m[9]) {
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = 1 - 2 * (x * x + z * z);
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = 1 - 2 * (x * x + y * y);
}

void fg_cam_defaults(FgCamParams *p) { *p = FgCamParams{64, 1.0f, 0.5f, 24, 0.35f, 0.5f, 0.25f, 0, 0}; }

int fg_cam_fit(const FgPrimList *first, const FgPrimList *second, const FgCamParams *params, FgCamFit *fit,
               FgVertexClass *classes) {
  *fit = FgCamFit{};
  fit->small_view = params->small_view;
  fit->prims = second->count;
  for (uint32_t i = 0; i < 3 * second->count; ++i) classes[i] = FgVertexClass{kFgUnplaced, -1, 0, 0, 0, 0};
  uint32_t view_prims[kFgMaxViews] = {};
  if (!collect_views(*second, fit, view_prims)) {
    fit->msg = "too many views";
    return 0;
  }
  if (fit->views == 0) {
    fit->msg = "no projections";
    return 0;
  }
  bool failed = false;
  for (uint32_t v = 0; v < fit->views; ++v) {
    FgCamView &view = fit->view[v];
    bool ok = false;
    try {
      ViewFit vf;
      ok = fit_view(*first, *second, *params, view, vf);
      if (ok) classify_view(*second, int(v), view.key, vf, *params, classes);
    } catch (const std::bad_alloc &) {
      view.ok = 0;
      view.msg = "out of memory";
    }
    if (!ok && view_prims[v] >= params->min_pairs && !failed) {
      failed = true;
      fit->msg = view.msg;
    }
  }
  const uint32_t nv = 3 * second->count;
  if (failed && !keep_partial_fit(*params, fit, classes, nv)) return 0;
  fit->ok = 1;
  complete_triangles(*second, classes);
  for (uint32_t i = 0; i < nv; ++i) {
    switch (classes[i].cls) {
      case kFgStatic: ++fit->n_static; break;
      case kFgFollower: ++fit->n_follower; break;
      case kFgInferred: ++fit->n_inferred; break;
      default: ++fit->n_unplaced; break;
    }
  }
  return 1;
}
}
