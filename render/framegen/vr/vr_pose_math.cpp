// render/framegen/vr/vr_pose_math.cpp — VR poses in the GTE's conventions.
#include "render/framegen/vr/vr_pose_math.h"

#include <cmath>

// The render pose record the GTE reads: its view-valid flag is the field
// named projective, its projection-valid flag the one named use_matrix.
static_assert(sizeof(GTERenderPose) == 176, "the render pose record is 176 bytes");

namespace {

constexpr double kUnitsLowest = 1, kUnitsHighest = 65536;
constexpr double kTranslationLimit = 65536;  // guest units
// Keeps the tangents finite and moderate: a right angle is about 1.5708, and tan(1.56) is about
// 93.
constexpr double kFovLimit = 1.56;           // radians, short of a right angle
// Also bounds the focal length: 1024 / 0.05 is 20480, which still fits 32 bits after scaling by
// 65536.
constexpr double kFovSpanLowest = 0.05;      // of the tangents
// 32767 x 65536 is 2147418112, just inside int32_t, so the rounded centre cannot overflow.
constexpr double kCentreLimit = 32767;
// Negating two axes keeps the handedness, so a rotation stays a rotation.
constexpr double kFlip[3] = {1, -1, -1};     // VR axes to the guest's

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

bool units_ok(double u) { return std::isfinite(u) && u >= kUnitsLowest && u <= kUnitsHighest; }

// out = F A^T B F, and t = u F A^T d.
void relative(const double a[9], const double b[9], const double d[3], double u, double m[9], double t[3]) {
  // The index k * 3 + i reads a by columns, which is its transpose and, for a rotation, its
  // inverse. m and t are written while a, b and d are still being read, so they must not overlap.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += a[k * 3 + i] * b[k * 3 + j];
      m[i * 3 + j] = kFlip[i] * kFlip[j] * s;
    }
    double s = 0;
    for (int k = 0; k < 3; ++k) s += a[k * 3 + i] * d[k];
    // With a as identity, 0.1 m along VR y at 1000 units per metre becomes -100.
    t[i] = u * kFlip[i] * s;
  }
}

// The negated comparison also turns away NaN.
bool translation_ok(const double t[3]) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(t[i]) <= kTranslationLimit)) return false;
  return true;
}

// The order is left, right, up, down. Right must exceed left and up must exceed down, which also
// keeps the later divisions away from zero.
bool fov_ok(const double fov[4]) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(fov[i]) || !(std::fabs(fov[i]) < kFovLimit)) return false;
  return std::tan(fov[1]) - std::tan(fov[0]) > kFovSpanLowest && std::tan(fov[2]) - std::tan(fov[3]) > kFovSpanLowest;
}

int32_t rounded(double v) { return int32_t(std::llround(v)); }

}  // namespace

namespace qv::framegen::vr {

// Accepts lengths of roughly 0.71 to 1.22 and normalises them; a zero quaternion is rejected. out
// is row-major and stays unwritten on failure.
int matrix(const double q[4], double out[9]) {
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(q[i])) return 0;
  const double n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
  if (n2 < 0.5 || n2 > 1.5) return 0;
  const double n = std::sqrt(n2);
  const double x = q[0] / n, y = q[1] / n, z = q[2] / n, w = q[3] / n;
  // A quarter turn about z, (0, 0, 0.7071, 0.7071), gives rows (0, -1, 0), (1, 0, 0), (0, 0, 1),
  // taking x to y.
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (w * y + x * z),
                       2 * (x * y + w * z),     1 - 2 * (z * z + x * x), 2 * (y * z - w * x),
                       2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (y * y + x * x)};
  for (int i = 0; i < 9; ++i) out[i] = r[i];
  return 1;
}

}  // namespace qv::framegen::vr

extern "C" {

// The pose takes coordinates relative to pose b into those of pose a, with axes flipped and
// lengths in guest units. It is built in a local record, so the caller's is untouched on failure.
int vr_pose_to_view(const double qa[4], const double pa[3], const double qb[4], const double pb[3],
                    const double fov[4], double units_per_metre, int width, int height, GTERenderPose *pose) {
  double ra[9], rb[9];
  if (!pose || !qa || !pa || !qb || !pb || !fov) return 0;
  if (!qv::framegen::vr::matrix(qa, ra) || !qv::framegen::vr::matrix(qb, rb)) return 0;
  if (!units_ok(units_per_metre) || height < 1 || height > 512 || width < 1 || width > 1024) return 0;
  if (!finite3(pa) || !finite3(pb) || !fov_ok(fov)) return 0;
  const double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  double m[9], t[3];
  relative(ra, rb, d, units_per_metre, m, t);
  if (!translation_ok(t)) return 0;
  const double tl = std::tan(fov[0]), tr = std::tan(fov[1]), tu = std::tan(fov[2]), td = std::tan(fov[3]);
  const double fx = width / (tr - tl), fy = height / (tu - td);
  // The centre is an offset from the middle of the picture. Tangents -1 and 0.6 at width 320 give
  // fx 200 and cx 200 - 160 = 40; a symmetric view gives 0.
  const double cx = -tl * fx - width / 2.0, cy = tu * fy - height / 2.0;
  if (!std::isfinite(fx) || !std::isfinite(fy) || !(std::fabs(cx) <= kCentreLimit) || !(std::fabs(cy) <= kCentreLimit))
    return 0;
  GTERenderPose p{};
  p.size = sizeof(GTERenderPose);
  for (int i = 0; i < 9; ++i) {
    // Each value is stored twice: here as an integer with 4096 for 1.0, and below as the unrounded
    // double.
    p.rot[i / 3][i % 3] = rounded(m[i] * 4096);
    p.m[i / 3][i % 3] = m[i];
  }
  for (int i = 0; i < 3; ++i) {
    p.view[i] = rounded(t[i]);
    p.t[i] = t[i];
  }
  p.projective = 1;  // the view is valid
  // Projection values carry 16 fraction bits, so 160 is stored as 10485760.
  p.fx = rounded(fx * 65536);
  p.fy = rounded(fy * 65536);
  p.ox = rounded(cx * 65536);
  p.oy = rounded(cy * 65536);
  p.use_matrix = 1;  // the projection is valid
  *pose = p;
  return 1;
}

// Same arguments, opposite direction: this maps pose a's coordinates into pose b's, the inverse of
// vr_pose_to_view, and nothing is rounded.
int vr_pose_to_transform(const double qa[4], const double pa[3], const double qb[4], const double pb[3],
                         double units_per_metre, double rotation[9], double translation[3]) {
  double ra[9], rb[9];
  if (!rotation || !translation || !qa || !pa || !qb || !pb) return 0;
  if (!qv::framegen::vr::matrix(qa, ra) || !qv::framegen::vr::matrix(qb, rb)) return 0;
  if (!units_ok(units_per_metre) || !finite3(pa) || !finite3(pb)) return 0;
  const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
  double m[9], t[3];
  // The poses are swapped here and d above is reversed to match; changing only one of them would
  // break the inverse.
  relative(rb, ra, d, units_per_metre, m, t);
  if (!translation_ok(t)) return 0;
  for (int i = 0; i < 9; ++i) rotation[i] = m[i];
  for (int i = 0; i < 3; ++i) translation[i] = t[i];
  return 1;
}

}  // extern "C"
