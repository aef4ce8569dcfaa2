/* render/framegen/motion/motion_set.h — motion sets: a mod registers, in every
 * real guest frame, where the transforms and positions of objects it knows
 * live in guest memory; the set snapshots them, pairs them with the
 * previous frame's snapshots (implausible jumps are rejected), and before a
 * render pass draws an in-between frame writes the paired values, blended
 * at the pass's phase, back into guest memory so the guest's own drawing
 * places each object in between (the pass rolls memory back afterwards).
 * Also the rotation blend projection replay uses.
 *
 * motion/ holds motion sets and the rotation blend; it calls the mod API only.
 *
 * Emulation thread only. Guest memory is read and written through the mod
 * API (psx_mod_read_half and friends). */
#ifndef QV_RENDER_FRAMEGEN_MOTION_MOTION_SET_H
#define QV_RENDER_FRAMEGEN_MOTION_MOTION_SET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The guest's matrix layout: nine 4.12 rotation elements R11..R33, two
 * bytes of padding, the translation 20 bytes after the rotation. */
typedef struct MotionMatrix {
  int16_t m[9];
  int16_t pad;
  int32_t t[3];
} MotionMatrix;

/* Kinds of tracked objects (what lies at the address). */
enum {
  MOTION_MATRIX = 1,      /* rotation and translation */
  MOTION_TRANSLATION = 2, /* a matrix of which only the translation moves */
  MOTION_WORDS = 3,       /* three 32-bit words */
  MOTION_HALVES = 4,      /* three signed 16-bit values */
  MOTION_ANGLES = 5,      /* three 16-bit angles, 4096 per turn */
  MOTION_WORD = 6,        /* one 32-bit word */
  MOTION_ROTATION = 7     /* nine 16-bit rotation elements */
};

typedef struct MotionEntry {
  uint32_t address;
  uint32_t tag;      /* the mod's identity of the object */
  uint32_t sequence; /* order of registration within the frame */
  uint8_t kind;
  int32_t data[12];  /* rotation (9) then translation (3), or the components */
} MotionEntry;

typedef struct MotionPrepareStats {
  uint32_t entries, pairs, rejected, without_counterpart, frame_distance;
} MotionPrepareStats;

typedef struct MotionSet MotionSet;

/* Capacity entries per frame, at least 1; null when 0 or memory is short. */
MotionSet *psx_motion_set_create(uint32_t capacity);
void psx_motion_set_destroy(MotionSet *set);
/* Forgets both frames (after a load or a discontinuity). */
void psx_motion_invalidate(MotionSet *set);
/* Opens a new frame; the one that was open becomes the previous one. */
void psx_motion_begin(MotionSet *set, uint32_t frame);
/* Snapshots what lies at address: 1, or 0 for a bad kind, no open frame or
 * a full one. */
int psx_motion_track(MotionSet *set, uint32_t kind, uint32_t address, uint32_t tag);
/* Pairs the current frame with the previous one and returns the pairs.
 * limits: null, or the largest plausible distance per frame (<= 0:
 * unlimited) and the largest plausible rotation in radians (<= 0: the
 * defaults). stats may be null. */
uint32_t psx_motion_prepare(MotionSet *set, const double *limits, MotionPrepareStats *stats);
/* Writes every pair, blended at t (0 previous frame, 1 current), back. */
void psx_motion_apply(MotionSet *set, double t);
/* -1 for no such entry in the open frame; 1 with the blend, or 0 with the
 * current snapshot when the entry is not paired. out is a MotionMatrix for
 * kinds 1, 2 and 7, one int32_t for kind 6, three for the others. */
int psx_motion_blend_at(MotionSet *set, uint32_t kind, uint32_t address, double t, void *out);
/* Blends two matrices (rotation limit max_angle, <= 0: pi): 1, or 0 with
 * the to matrix in out. */
int psx_motion_blend_matrix(const MotionMatrix *from, const MotionMatrix *to, double t, double max_angle,
                            MotionMatrix *out);
void psx_motion_read_matrix(uint32_t address, MotionMatrix *out);
void psx_motion_write_matrix(uint32_t address, const MotionMatrix *matrix, int with_rotation);
/* 32-bit FNV-1a of a, b and c as twelve little-endian bytes: a tag. */
uint32_t psx_motion_identity(uint32_t a, uint32_t b, uint32_t c);

/* How guest memory is reached; the mod API's operations (kModApi in
 * motion_set.cpp) unless a test installs others (null: back to those). */
typedef struct MotionGuestMemory {
  uint32_t (*read_half)(uint32_t address);
  uint32_t (*read_word)(uint32_t address);
  void (*write_half)(uint32_t address, uint32_t value);
  void (*write_word)(uint32_t address, uint32_t value);
} MotionGuestMemory;
void psx_motion_set_guest_memory(const MotionGuestMemory *memory);

#ifdef __cplusplus
}

namespace qv::framegen::motion {
/* The rotation blend of two 4.12 matrices (row major) at t with the largest
 * rotation limit (<= 0: pi): true with the blend in out, else false with B
 * in out. */
bool rotation_blend(const int32_t a[9], const int32_t b[9], double t, double limit, int32_t out[9]);
/* The rotation angle between two matrices, or a negative value when they
 * are not both orthonormal; mixed handedness gives 2 pi. */
double rotation_angle(const int32_t a[9], const int32_t b[9]);
}  // namespace qv::framegen::motion
#endif
#endif
