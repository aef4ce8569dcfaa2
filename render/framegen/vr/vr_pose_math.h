/* render/framegen/vr/vr_pose_math.h — VR head and eye poses (metres and a
 * quaternion, y up, looking down -z, a field of view of four angles) turned
 * into what the GTE applies (y down, z forward, 4.12 rotations, integer
 * world units). Pure functions; rounding is to the nearest integer, halves
 * away from zero. */
#ifndef QV_RENDER_FRAMEGEN_VR_VR_POSE_MATH_H
#define QV_RENDER_FRAMEGEN_VR_VR_POSE_MATH_H

#include "gte/gte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Quaternion x, y, z, w; position x, y, z in metres; field of view left,
 * right, up, down in radians; units_per_metre 1..65536.
 * Fills pose with the view that maps frame b into frame a in the guest's
 * axes (rotation F Ra^T Rb F, F = diag(1, -1, -1)), a projection for a
 * width x height picture (1..1024 x 1..512) and both valid flags; 1, or 0
 * with pose untouched when anything is out of range. */
int vr_pose_to_view(const double qa[4], const double pa[3], const double qb[4], const double pb[3],
                    const double fov[4], double units_per_metre, int width, int height, GTERenderPose *pose);
/* The transform that maps coordinates of frame a into frame b, in the
 * guest's axes and units: 1 with nine rotation elements and three
 * translation components, else 0. */
int vr_pose_to_transform(const double qa[4], const double pa[3], const double qb[4], const double pb[3],
                         double units_per_metre, double rotation[9], double translation[3]);

#ifdef __cplusplus
}

namespace qv::framegen::vr {
/* The rotation of quaternion q, row by row: 0 when a component is not
 * finite or its squared norm lies outside 0.5..1.5, else 1 (q normalised). */
int matrix(const double q[4], double out[9]);
}  // namespace qv::framegen::vr
#endif
#endif
