/* gpu/gpu_precision.h — the per-triangle record the GPU hands to the
 * precision geometry's diagnostics ring, and the precise-setup counters. */
#ifndef QV_GPU_PRECISION_H
#define QV_GPU_PRECISION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One triangle as the GPU set it up: per vertex its packet word, the raw
 * (11-bit) and precise (16.16) position, how the precise position was found
 * and its depth. The precision shadow's triangle ring copies it whole (80
 * bytes) and writes seq and pass itself. The fields are in the order the
 * debug server's ring entry gives them to a client (no padding but the two
 * bytes at the end). */
struct PGXPTriRecord {
  uint64_t seq;
  uint32_t frame;
  uint32_t source; /* guest address of the command, 0xFFFFFFFF unknown */
  uint8_t opcode;
  uint8_t pass;            /* 1 while a precision checkpoint is open */
  uint8_t flags[3];        /* PGXP_VERTEX_* bits */
  uint8_t source_code[3];  /* PGXP_VERTEX_NATIVE, _GRID or _SHADOW */
  int16_t raw_x[3], raw_y[3];
  uint32_t word[3];        /* the vertex's packet word (y << 16 | x) */
  int32_t precise_x16[3], precise_y16[3];
  uint16_t depth[3];       /* precise depth, 0 none, 0xFFFF at or beyond the far end */
};
/* Where a vertex's precise position came from (pgxp_get_precise_vertex's
 * answer). */
enum { PGXP_VERTEX_NATIVE = 0, PGXP_VERTEX_GRID = 1, PGXP_VERTEX_SHADOW = 2 };
/* A vertex's flag bits. */
enum {
  PGXP_VERTEX_DEPTH_ONLY = 0x01,  /* no precise position, but the shadow's depth */
  PGXP_VERTEX_UNCLAMPED = 0x02,   /* a saturated depth replaced by the unclamped one */
  PGXP_VERTEX_WIDE_X = 0x04,      /* x recovered by the native-wide projection correction */
};

/* Precision geometry's switches on the GPU side. Texture correction on
 * enables the precision shadow; off, the shadow stays on while precise NCLIP
 * signs, native-wide projection correction or the GTE's geometry correction
 * need it. */
void gpu_texture_correction_set(int on);
void gpu_pgxp_rederive_enable(void);
/* 1 while a render pass draws with its own projection: projective
 * rendering on, its scope open and a pass active. */
int gpu_render_projective_enabled(void);
int gpu_texture_correction_enabled(void);
uint64_t gpu_texture_correction_hits(void);
/* prepared, given weights, correction off, no source, no usable depth */
void gpu_texture_correction_stats(uint64_t *prepared, uint64_t *weighted, uint64_t *disabled, uint64_t *no_source,
                                  uint64_t *no_depth);

/* The frame-generation source of each vertex of a triangle, from the
 * candidates gte_fg_source_lookup found (count[k] of them): choice[k] is
 * the candidate taken, -1 when the vertex stays unknown. */
struct GTEFgSource;
void gpu_fg_choose_sources(const int count[3], const struct GTEFgSource cand[3][2], int choice[3]);

/* ---- render passes ---- */
/* A checkpoint of the GPU's registers and the widescreen engine's per-frame
 * state: 1 when saved; a restore applies it once (nothing when none is
 * held). */
int gpu_pass_checkpoint_save(void);
void gpu_pass_checkpoint_restore(void);
/* Copies the held checkpoint's scene detection state back (the restore
 * does it twice); nothing when no checkpoint is held. */
void gpu_pass_scene_transfer(void);
/* FNV-1a of the register snapshot and the GPUSTAT poll count; 0 when the
 * snapshot cannot be written. */
uint64_t gpu_pass_state_hash(void);
/* The projective scope of the precision shadow around a pass: 0 only when
 * opening it failed. */
int gpu_render_projective_begin(void);
void gpu_render_projective_end(void);
void psx_mod_set_render_projective(int flag);
void psx_mod_set_native_wide_projection_correction(int flag);
int gpu_ws_native_wide_projection_correction(uint64_t *vertices);
void psx_mod_set_native_wide_near_clip(void);

/* calls, corrected triangles, correction off, no source, no depth */
extern uint64_t s_texcorr[5];
extern uint64_t s_native_wide_projection_vertices;

#ifdef __cplusplus
}
#endif
#endif
