// render/framegen/motion/motion_rotation.cpp — the rotation blend of motion
// sets and projection replay: spherical interpolation of the unit quaternions
// of two 4.12 rotation matrices, with the checks that keep a blend from
// inventing a rotation the guest never had (mixed handedness, too large a turn,
// matrices that are not rotations at all).
#include <algorithm>
#include <cmath>

#include "render/framegen/motion/motion_set.h"

namespace {

constexpr double kOne = 4096;                  // 1.0 in 4.12
constexpr double kRowSlack = 163.84;           // 4 % of a unit row
constexpr double kDotSlack = 671088.64;        // 4 % of 4096 squared
// Up to this angle, in radians, the slerp weights would divide by a sine near zero, so plain
// linear weights are kept.
constexpr double kTinyAngle = 1e-6;
constexpr int32_t kNonRotationStep = 4096;     // largest element change lerped without a rotation

struct Quat {
  double w, x, y, z;
};

// Rows must be 3932.16 to 4259.84 long and nearly perpendicular in pairs. Handedness is not
// tested, so a mirrored matrix passes and is left to proper.
bool orthonormal(const int32_t r[9]) {
  for (int i = 0; i < 3; ++i) {
    const double len = std::sqrt(double(r[i * 3]) * r[i * 3] + double(r[i * 3 + 1]) * r[i * 3 + 1] +
                                 double(r[i * 3 + 2]) * r[i * 3 + 2]);
    if (std::fabs(len - kOne) > kRowSlack) return false;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      const double dot = double(r[i * 3]) * r[j * 3] + double(r[i * 3 + 1]) * r[j * 3 + 1] +
                         double(r[i * 3 + 2]) * r[j * 3 + 2];
      if (std::fabs(dot) > kDotSlack) return false;
    }
  return true;
}

double determinant(const double m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// The matrix in units of 1.0, its third row negated when it mirrors; true
// when it did.
bool proper(const int32_t r[9], double m[9]) {
  for (int i = 0; i < 9; ++i) m[i] = r[i] / kOne;
  if (determinant(m) >= 0) return false;
  // Negating one row flips the sign of the determinant, which makes a mirrored matrix a rotation
  // that a quaternion can hold.
  for (int i = 6; i < 9; ++i) m[i] = -m[i];
  return true;
}

// Each branch divides by four times a component chosen to be large, which keeps s away from zero.
// A half turn about x has the diagonal 1, -1, -1 and trace -1, so the second branch runs with s =
// 4 and gives (0, 1, 0, 0).
Quat to_quat(const double m[9]) {
  const double r11 = m[0], r12 = m[1], r13 = m[2], r21 = m[3], r22 = m[4], r23 = m[5], r31 = m[6], r32 = m[7],
               r33 = m[8];
  const double trace = r11 + r22 + r33;
  Quat q{};
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q = {s / 4, (r32 - r23) / s, (r13 - r31) / s, (r21 - r12) / s};
  } else if (r11 >= r22 && r11 >= r33) {
    const double s = 2 * std::sqrt(1 + r11 - r22 - r33);
    q = {(r32 - r23) / s, s / 4, (r12 + r21) / s, (r13 + r31) / s};
  } else if (r22 >= r33) {
    const double s = 2 * std::sqrt(1 + r22 - r11 - r33);
    q = {(r13 - r31) / s, (r12 + r21) / s, s / 4, (r23 + r32) / s};
  } else {
    const double s = 2 * std::sqrt(1 + r33 - r11 - r22);
    q = {(r21 - r12) / s, (r13 + r31) / s, (r23 + r32) / s, s / 4};
  }
  // orthonormal lets slightly stretched rows through, so the result is scaled to the unit length
  // that dot and from_quat rely on.
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

int32_t q12(double v) { return int32_t(std::clamp<double>(std::round(v * kOne), -32768, 32767)); }

void from_quat(const Quat &q, int32_t out[9]) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  const double m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                       2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                       2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  for (int i = 0; i < 9; ++i) out[i] = q12(m[i]);
}

double dot(const Quat &a, const Quat &b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

bool slerp(const int32_t a[9], const int32_t b[9], double t, double limit, int32_t out[9]) {
  double ma[9], mb[9];
  const bool mirrored_a = proper(a, ma), mirrored_b = proper(b, mb);
  if (mirrored_a != mirrored_b) return false;
  const Quat qa = to_quat(ma);
  Quat qb = to_quat(mb);
  double d = dot(qa, qb);
  // q and -q are the same rotation; flipping one takes the shorter arc.
  if (d < 0) {
    qb = {-qb.w, -qb.x, -qb.y, -qb.z};
    d = -d;
  }
  const double theta = std::acos(std::min(1.0, d));
  // theta is half the turn between the matrices: a quarter turn gives d 0.7071 and a theta of 45
  // degrees, so it is doubled before the comparison.
  if (!(2 * theta <= limit)) return false;
  double wa = 1 - t, wb = t;
  if (theta > kTinyAngle) {
    wa = std::sin((1 - t) * theta) / std::sin(theta);
    wb = std::sin(t * theta) / std::sin(theta);
  }
  from_quat({wa * qa.w + wb * qb.w, wa * qa.x + wb * qb.x, wa * qa.y + wb * qb.y, wa * qa.z + wb * qb.z}, out);
  // Puts back the row sign that proper removed, so a mirrored pair blends to a mirrored matrix.
  if (mirrored_a)
    for (int i = 6; i < 9; ++i) out[i] = -out[i];
  return true;
}

}  // namespace

namespace qv::framegen::motion {

bool rotation_blend(const int32_t a[9], const int32_t b[9], double t, double limit, int32_t out[9]) {
  // With the shorter arc taken no turn exceeds pi, so this default refuses none for its size.
  if (limit <= 0) limit = M_PI;
  if (orthonormal(a) && orthonormal(b)) {
    if (slerp(a, b, t, limit, out)) return true;
  } else {
    // When either matrix is not a rotation, the elements are blended one by one if each moves by
    // at most 1.0. Two rotations that slerp refused do not come here and end up as b.
    bool near = true;
    for (int i = 0; i < 9; ++i) near = near && std::abs(b[i] - a[i]) <= kNonRotationStep;
    if (near) {
      for (int i = 0; i < 9; ++i) out[i] = int32_t(std::round((b[i] - a[i]) * t + a[i]));
      return true;
    }
  }
  std::copy(b, b + 9, out);
  return false;
}

double rotation_angle(const int32_t a[9], const int32_t b[9]) {
  if (!orthonormal(a) || !orthonormal(b)) return -1;
  double ma[9], mb[9];
  // Lies above pi, the largest turn the last line can return, so unlike handedness stands apart
  // from a measured angle.
  if (proper(a, ma) != proper(b, mb)) return 2 * M_PI;
  const double d = std::fabs(dot(to_quat(ma), to_quat(mb)));
  return 2 * std::acos(std::min(1.0, d));
}

}  // namespace qv::framegen::motion
