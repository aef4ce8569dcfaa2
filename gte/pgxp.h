/* gte/pgxp.h — the precision shadow (PGXP): sub-pixel screen positions that
 * follow the GTE's results through registers and memory into GPU packets.
 *
 * Beside every guest register and every shadowed memory word the shadow keeps
 * a PGXPValue: the 16.16 value of each half of the word, a depth and an
 * optional projection record. A value is used only while its generation is
 * current and the guest word it was recorded for still equals the word now
 * seen; invalidating everything is one generation increment. Everything runs
 * on the emulation thread. Compiles as C11 and as C++. */
#ifndef QV_GTE_PGXP_H
#define QV_GTE_PGXP_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_pgxp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Values -------------------------------------------------------------- */

/* PGXPValue.flags */
#define PGXP_X 0x01u          /* x16 valid */
#define PGXP_Y 0x02u          /* y16 valid */
#define PGXP_Z 0x04u          /* z valid */
#define PGXP_PROJ 0x08u       /* proj valid */
#define PGXP_X_NEAR 0x10u     /* x16 lies within (-1, +2) units of the low half, not on its floor */
#define PGXP_Y_NEAR 0x20u     /* the same for y16 and the high half */
#define PGXP_UNCLAMPED 0x40u  /* the screen coordinate was clamped; the slot keeps the unclamped one */

/* One shadow slot: 36 bytes. */
typedef struct PGXPValue {
  int32_t x16;     /* low half, 16.16 */
  int32_t y16;     /* high half, 16.16 */
  uint16_t z;      /* the vertex's screen depth SZ3, with PGXP_Z */
  uint16_t flags;
  uint32_t value;  /* the guest word this slot describes */
  uint32_t gen;    /* live only while equal to the current generation */
  float proj[4];   /* projection record; proj[2] the unclamped depth with PGXP_UNCLAMPED */
} PGXPValue;

/* The precise real value of a whole register (CPU mode). */
typedef struct PGXPScalar {
  double value;
  int32_t word;  /* the register value it stands for */
  uint32_t gen;
} PGXPScalar;

/* One MVMVA operation as the GTE hands it over. */
typedef struct PGXPMvmva {
  uint32_t mx;       /* matrix: 0 rotation, 1 light, 2 colour, 3 the undefined matrix */
  uint32_t v;        /* vector: 0 V0, 1 V1, 2 V2, 3 IR1-IR3 */
  uint32_t cv;       /* translation: 0 TR, 1 BK, 2 FC, 3 none */
  uint32_t sf;       /* shift: 0 or 12 */
  int16_t m[9];      /* the selected matrix, row by row */
  int16_t vec[3];
  int64_t t[3];      /* translation as added, already multiplied by 4096 */
  int32_t mac[3];
  int32_t ir[3];
  uint32_t flag;     /* FLAG after the operation */
} PGXPMvmva;

/* Filled by the GPU's triangle path (gpu/gpu_precision.h); 80 bytes, its
 * sequence number first and the checkpoint byte at offset 17. */
typedef struct PGXPTriRecord PGXPTriRecord;

/* The 27 counters of the shadow, in the order the diagnostics report them. */
typedef struct PgxpStats {
  uint64_t lookups, dataflow_hit, fallback_hit, native, value_mismatch, trunc_reject, tolerance_reject, depth_only,
      w_valid, produced, swc2_stores, ppp_produced, ppp_window_fallback, tri_precise, tri_mixed, tri_native,
      rect_bypass, rect_partial, nclip_precise, nclip_disagree, nclip_corrected, word_lookups, word_hit,
      word_untracked, word_mismatch, word_partial, word_no_z;
} PgxpStats;

/* Store ring entry: 40 bytes. */
typedef struct PGXPStoreRecord {
  uint64_t seq;
  uint32_t frame;    /* behind the frame pointer of pgxp_set_trace_sources, 0 unset */
  uint32_t pc;       /* behind the pc pointer, 0 unset */
  uint32_t address;
  uint32_t value;    /* the halfword for SH */
  uint8_t op;        /* 41 SH, 43 SW, 58 SWC2 */
  uint8_t reg;       /* source register */
  uint8_t src_live;
  uint8_t zero;
  uint16_t src_flags;
  uint16_t dst_flags;
  int32_t x16, y16;  /* of the written slot */
} PGXPStoreRecord;

/* Word-miss ring entry: 24 bytes. */
typedef struct PGXPWordMiss {
  uint64_t seq;
  uint32_t address;
  uint32_t packet;   /* the word the caller expected */
  uint32_t shadow;   /* the word the slot records (the expected one for "partial") */
  uint8_t flags;
  uint8_t live;
  uint8_t reason;    /* 1 untracked, 2 mismatch, 3 partial, 4 no_z */
  uint8_t pad;
} PGXPWordMiss;

/* Owned by the caller, zero-initialised. */
typedef struct PGXPProjectiveScope {
  int32_t saved_enabled;
  int32_t saved_cpu_mode;
  int32_t open;
} PGXPProjectiveScope;

/* One word's shadow, captured to be put back later inside a checkpoint. */
typedef struct PGXPWordShadow {
  uint32_t address;  /* physical; main RAM reduced by the RAM mask */
  uint32_t word;
  uint32_t gen;      /* generation at capture */
  uint32_t valid;
  int32_t x16, y16;
  uint16_t z, flags;
  float proj[4];
} PGXPWordShadow;

/* ---- Hooks of translated code (after the instruction's own work) ---------- */
/* psx_pgxp_load, _store, _alu, _muldiv and _cop2 are declared in
 * runtime/include/psx_pgxp.h (included above), where translated C code finds
 * them. */

/* ---- Switches (boolean setters store 0 or 1 and return what they stored) --- */
int pgxp_set_enabled(int on);
int pgxp_enabled(void);
int pgxp_active(void);
int pgxp_set_cpu_mode(int on);
int pgxp_cpu_mode(void);
int pgxp_set_projection_tracking(int on);
int pgxp_projection_tracking(void);
void pgxp_set_tolerance(float pixels);  /* negative: no tolerance test */
float pgxp_tolerance(void);
int pgxp_set_position_fallback(int on);
int pgxp_position_fallback(void);
int pgxp_set_preserve_projection(int on);
int pgxp_preserve_projection(void);
int pgxp_set_culling(int on);
int pgxp_culling(void);
void pgxp_invalidate_all(void);
/* A word changed behind the translated code's back (DMA, host stores). */
void pgxp_invalidate_word(uint32_t address);

/* A mod plugin asks for precision geometry before the session is armed. */
int pgxp_mod_request(int enable, int cpu, int cull);
int pgxp_mod_requested(int *cpu, int *cull);
int pgxp_mod_request_take(int *cpu, int *cull);

/* Nesting levels during which the hooks do nothing; the last end applies a
 * generation bump asked for meanwhile. */
int pgxp_suppress_begin(void);
int pgxp_suppress_end(void);

/* ---- Counters and rings ------------------------------------------------------ */
void pgxp_get_stats(PgxpStats *out);
void pgxp_note_triangle(int precise_vertices);
void pgxp_note_rect_bypass(int bypass);
void pgxp_note_nclip(int disagree, int corrected);
void pgxp_note_triangle_detail(const PGXPTriRecord *rec);
uint64_t pgxp_tri_ring(PGXPTriRecord **base, uint32_t *capacity);
uint64_t pgxp_store_ring(PGXPStoreRecord **base, uint32_t *capacity);
uint64_t pgxp_word_miss_ring(PGXPWordMiss **base, uint32_t *capacity);
/* The words a store record is stamped with: the guest pc of the last store
 * and the host frame counter (its low 32 bits); null leaves 0. */
void pgxp_set_trace_sources(const uint32_t *pc, const uint64_t *frame);

/* ---- Diagnostics and test hooks ------------------------------------------------ */
/* space 0: memory word by address; 1: general register 0-33 (32 HI, 33 LO);
 * 2: GTE data register 0-31. */
int pgxp_debug_shadow(int space, uint32_t index_or_address, int *live, uint32_t *value, int *flags, int *x16,
                      int *y16, int16_t *z);
void pgxp_test_seed_gte_sxy(uint32_t i, uint32_t word, int x16, int y16, uint16_t z, int live);
int pgxp_test_get_gte_sxy(uint32_t i, uint32_t *word, int *x16, int *y16, int16_t *z, uint8_t *live);
uint32_t pgxp_test_generation(void);
void pgxp_test_set_generation(uint32_t gen);
uint32_t pgxp_test_suppress_depth(void);
int pgxp_test_active(void);

/* ---- The GTE's side ------------------------------------------------------------ */
void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy_word);
void pgxp_gte_mark_unclamped(uint32_t depth);
void pgxp_gte_set_projection(const float record[4]);
/* 0: no precise projection; 1: precise; 2: precise and unclamped. */
int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int sf, int ir1, int ir2, uint16_t sz3,
                         uint32_t h, int32_t ofx, int32_t ofy, int64_t x_scale_num, int64_t x_scale_den,
                         int32_t *out_x16, int32_t *out_y16);
int pgxp_ppp_accept(int32_t x16, int32_t y16, uint32_t sxy_word);
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
void pgxp_gte_mvmva(const PGXPMvmva *op);
void pgxp_gte_op_end(uint32_t op);
/* The precise area of SXY0-SXY2 (32.32 fixed point). */
int pgxp_gte_nclip_precise(const uint32_t sxy_words[3], int64_t *out);
int pgxp_get_gte_sxy(uint32_t i, int32_t *x16, int32_t *y16);
int pgxp_get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16);
int pgxp_get_gte_projection(uint32_t i, uint32_t word, float record[4]);
void pgxp_store_gte_reg(uint32_t address, uint32_t reg);
int pgxp_store_flagged_gte_sxy(uint32_t address, uint32_t reg, uint32_t gte_word, uint32_t stored_word);

/* ---- Queries of the renderers ---------------------------------------------------- */
/* 2: precise from the shadow; 1: from the geometry-correction grid; 0: none
 * (outputs ix << 16, iy << 16, z 0 or, for a refused precise vertex, its depth). */
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t *x16, int32_t *y16,
                            uint16_t *z);
int pgxp_probe_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy);
int pgxp_load_precise_word(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16, uint16_t *z);
int pgxp_load_projection(uint32_t address, uint32_t word, float record[4]);
float pgxp_get_unclamped_depth(uint32_t address, uint32_t word);

/* ---- Checkpoints, projective scopes, word shadows --------------------------------- */
void pgxp_checkpoint_begin(void);
void pgxp_checkpoint_rollback(void);
int pgxp_projective_scope_begin(PGXPProjectiveScope *scope);
void pgxp_projective_scope_end(PGXPProjectiveScope *scope);
int pgxp_capture_word_shadow(uint32_t address, uint32_t word, PGXPWordShadow *out);
int pgxp_restore_word_shadow(uint32_t address, uint32_t word, const PGXPWordShadow *in);
int pgxp_restore_relocated_word_shadow(uint32_t address, uint32_t word, const PGXPWordShadow *in);

#ifdef __cplusplus
}
#endif
#endif
