/* gte/gte.h — the geometry coprocessor (GTE, coprocessor 2) as the rest of the
 * system calls it.
 *
 * Translated code, the MIPS interpreter and compiled shards reach the GTE only
 * through these functions; the 64 COP2 words themselves live in the CPUState
 * (cop2_data, cop2_ctrl) and are left in canonical form after every command and
 * register move, so that a plain 32-bit read of a word is its MFC2/CFC2 value:
 *   - VZ0-VZ2, IR0-IR3, RT33, L33, LB3, H, DQA, ZSF3, ZSF4 sign-extended from
 *     16 bits (H too, although the projection uses it unsigned);
 *   - OTZ and SZ0-SZ3 zero-extended from 16 bits;
 *   - SXYP equal to SXY2; IRGB and ORGB the 5:5:5 colour packed from IR1-IR3;
 *   - LZCR the count of leading bits of LZCS equal to its sign bit;
 *   - FLAG bits 0-11 zero and bit 31 the OR of the error bits (0x7F87E000).
 *
 * Everything here runs on the emulation thread. Compiles as C11 and as C++. */
#ifndef QV_GTE_GTE_H
#define QV_GTE_GTE_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_gte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Commands and register moves ---------------------------------------- */
/* gte_execute, the register moves and gte_precision_store_word, which
 * translated C code calls too, are declared in runtime/include/psx_gte.h
 * (included above). */

/* gte_execute without charging latency. */
void psx_hle_gte_execute(CPUState *cpu, uint32_t command);

/* Brings all 64 words into canonical form and invalidates the precision
 * timeline; called after a machine snapshot is loaded. */
void gte_canonicalize_cpu_state(CPUState *cpu);

/* Always 0: there is no command counter. */
uint64_t gte_get_exec_count(void);

/* ---- Precision hand-offs ------------------------------------------------ */

/* Precise screen vertex of a memory word as stored at address: non-zero with
 * x16/y16 in 16.16 and z (0 none, 0xFFFF saturated); outputs may be null. */
int gte_precision_load_word(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16,
                            uint16_t *z);
void gte_precision_invalidate_word(void); /* does nothing */
void gte_precision_tracking_set(int on);  /* the precision shadow's switch */
/* Forgets every precise value: the shadow's and the GTE's own records. */
void gte_precision_timeline_invalidate(void);

/* Replay without side effects: while open, commands still compute the register
 * file but touch nothing outside it. Does not nest: a second begin returns 0. */
int gte_replay_side_effects_begin(void);
void gte_replay_side_effects_end(void);

/* ---- Widescreen, field of view and dome --------------------------------- */

/* Horizontal ratio of projected X for a display of width x height (16:9 gives
 * 3/4, 4:3 and non-positive sizes give 1/1). */
void gte_set_display_aspect(int width, int height);
/* Scales H by num/den (a non-positive term means 1/1). */
void gte_set_fov_scale(int num, int den);
int gte_ws_set_suppress(int on); /* far vertices keep 4:3; returns the stored 0/1 */
void gte_ws_set_far_threshold(int threshold);
int gte_ws_get_far_threshold(void);
/* Depth statistics of the vertices tested against the far threshold since the
 * last call; each pointer may be null. Resets them. min is 0 without vertices. */
void gte_ws_get_sz_stats(int32_t *min_sz, int32_t *max_sz, int32_t *count, int32_t *far_count);
/* Far vertices are stretched by (3 x num) / (4 x den) when that is above 1. */
void gte_ws_set_dome_expand(int on, int num, int den);
/* Call sites (addresses of the JAL that calls the projecting routine) whose
 * projections keep the 4:3 geometry; at most 32 are kept. */
void gte_ws_configure_dome_sites(const uint32_t *sites, int n);
/* Counts far projections per caller in 48 slots (on: slots cleared). */
void gte_dome_probe(int on, int threshold);
int gte_dome_probe_dump(int32_t *keys, int32_t *counts, int32_t *max_sz, int capacity);

/* ---- NCLIP ---------------------------------------------------------------- */

/* One slot of the per-site and per-function NCLIP statistics. */
typedef struct GTENclipSlot {
  uint32_t key;        /* call site or store pc; 0 = free */
  uint32_t count;
  uint32_t second;     /* site: substitutions that changed the sign; function: disagreements */
  uint32_t third;      /* site: calls without a precise sign; function: native edge coordinates */
  uint32_t last_frame;
} GTENclipSlot;

/* Sign (-1, 0, 1) a compiled NCLIP branch should use for the MAC0 it read. */
int gte_nclip_exact_sign(int32_t mac0, uint32_t key);
/* 1 with the precise sign in *out when the last (previous) NCLIP produced mac0,
 * had a valid precise sign and was cut by the horizontal screen clamp. */
int gte_nclip_native_wide_sign(int32_t mac0, int32_t *out);
int gte_nclip_native_wide_previous_sign(int32_t mac0, int32_t *out);
void gte_nclip_exact_set_enabled(int on);
int gte_nclip_exact_enabled(void);
void gte_nclip_precise_stats(uint64_t *hits, uint64_t *fallbacks, uint64_t *disagreements);
int gte_nclip_site_stats(GTENclipSlot *out, int capacity);
int gte_nclip_func_stats(GTENclipSlot *out, int capacity);
void gte_nclip_stats_reset(void);

/* ---- Frame-generation sources and geometry correction --------------------- */

/* A projected source vertex as frame generation finds it again. */
typedef struct GTEFgSource {
  uint32_t hash;
  uint32_t source;  /* the projecting routine's return address */
  int32_t view_x, view_y, view_z;
  int32_t h;        /* projection distance used */
} GTEFgSource;

/* Frame-generation source tables: after every RTPS and RTPT the GTE notes,
 * per screen position, which 3D source vertex was projected there. The
 * tables exist only while on (set allocates them, off frees them). */
void gte_fg_source_set(int on);
int gte_fg_source_enabled(void);
/* Sources of the last five frames at the screen position of an SXY word:
 * 0, 1 or 2 records filled. */
int gte_fg_source_lookup(uint32_t sxy, GTEFgSource out[2]);

/* ---- Render pose and post-effect projection --------------------------------- */

/* The camera a render pass hands the GTE (the mod API's record, 176 bytes). */
typedef struct GTERenderPose {
  uint32_t size;        /* 176 when set */
  int32_t rot[3][3];    /* rotation, 4.12, row major */
  int32_t view[3];      /* camera offset */
  int32_t projective;   /* 1: the pass projects with fx, fy, ox, oy */
  uint32_t divisor;     /* 0, or the divisor of H (at most 0xFFFF) */
  int32_t fx, fy;       /* focal lengths of the pass's projection */
  int32_t ox, oy;       /* added to OFX and OFY, 16.16 */
  int32_t use_matrix;   /* 1: m and t transform camera space */
  double m[3][3];
  double t[3];
} GTERenderPose;

typedef struct GTERenderView {
  int32_t x, y, z;
} GTERenderView;

void gte_render_pose_set(const GTERenderPose *pose);
void gte_render_pose_get(GTERenderPose *out);
void gte_render_view_set(const GTERenderView *view);
void gte_render_view_get(GTERenderView *out);

/* The projection parameters the renderer's post effects read. */
typedef struct GTEPostfxProjection {
  int32_t h, ofx, ofy;
} GTEPostfxProjection;

void gte_postfx_projection_enable(int on);
/* Any thread: 1 with a consistent (H, OFX, OFY), 0 when disabled or no
 * consistent read came in 3 tries. */
int gte_postfx_projection_read(GTEPostfxProjection *out);

/* ---- Geometry correction and the precision timeline -------------------------- */

/* A table from the integer screen position of this frame's projected
 * vertices to their 16.16 positions. Switching it (either way) starts a new
 * generation and re-derives whether the precision shadow runs. */
void gte_geometry_correction_set(int on);
int gte_geometry_correction_enabled(void);
uint32_t gte_geometry_correction_hits(void);
void gte_geometry_correction_stats(int32_t *lookups, int32_t *hits, int32_t *miss_unrecorded,
                                   int32_t *miss_ambiguous);
/* 1 with the 16.16 position recorded for the screen cell of an SXY word. */
int gte_geometry_correction_lookup(uint32_t sxy, int32_t *x, int32_t *y);
int gte_geometry_correction_lookup_probe(uint32_t sxy, int32_t *x, int32_t *y); /* without counting */

/* Speculative sections record nothing and defer invalidations to their end. */
void gte_precision_speculative_begin(void);
void gte_precision_speculative_end(void);
/* A render pass's checkpoint: the outermost rollback undoes every change to
 * the geometry table and the precision shadow since the outermost begin. */
void gte_precision_checkpoint_begin(void);
void gte_precision_checkpoint_rollback(void);

/* ---- Diagnostics without recording (always empty) ---------------------------- */
uint64_t gte_rtp_ring_total(void);
uint64_t gte_latch_total(void);
uint64_t gte_intpl_ring_total(void);
int gte_rtp_ring_dump_json(char *buffer, int size, ...);
int gte_intpl_ring_dump_json(char *buffer, int size, ...);
int gte_latch_dump_json(char *buffer, int size, ...);
int gte_fstat_dump_json(char *buffer, int size, ...);

#ifdef __cplusplus
}
#endif
#endif
