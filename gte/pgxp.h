/* gte/pgxp.h — the precision shadow (PGXP): sub-pixel screen positions that
 * follow the GTE's results through registers and memory into GPU packets.
 *
 * The shadow is not kept yet. Every function below exists with its final
 * signature and gives the neutral answer (hooks change nothing, queries find
 * nothing, switches stay off) unless a shadow registered its hooks
 * (PgxpShadowHooks at the end). Compiles as C11 and as C++. */
#ifndef QV_GTE_PGXP_H
#define QV_GTE_PGXP_H

#include <stdint.h>

#include "runtime/include/psx_cpu_state.h"

#ifdef __cplusplus
extern "C" {
#endif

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

/* Filled by the GPU's triangle path; its layout belongs to the GPU. */
typedef struct PGXPTriRecord PGXPTriRecord;

/* Owned by the caller, zero-initialised. */
typedef struct PGXPProjectiveScope {
  int32_t saved_enabled;
  int32_t saved_cpu_mode;
  int32_t open;
} PGXPProjectiveScope;

/* ---- Hooks of translated code (after the instruction's own work) ---------- */
void psx_pgxp_load(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value);
void psx_pgxp_store(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value);
void psx_pgxp_alu(CPUState *cpu, uint32_t instr, uint32_t result, uint32_t a, uint32_t b);
void psx_pgxp_muldiv(CPUState *cpu, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t rs,
                     uint32_t rt);
void psx_pgxp_cop2(CPUState *cpu, uint32_t instr, uint32_t value, uint32_t address);

/* ---- Switches -------------------------------------------------------------- */
void pgxp_set_enabled(int on);
int pgxp_enabled(void);
int pgxp_active(void);
void pgxp_set_projection_tracking(int on);
int pgxp_projection_tracking(void);
int pgxp_preserve_projection(void);
void pgxp_invalidate_all(void);
void pgxp_invalidate_word(uint32_t address);
int pgxp_suppress_begin(void);
int pgxp_suppress_end(void);

/* ---- The GTE's side --------------------------------------------------------- */
void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy_word);
void pgxp_gte_mark_unclamped(uint32_t depth);
void pgxp_gte_set_projection(const float record[4]);
int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int sf, int ir1, int ir2,
                         uint16_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t x_scale_num,
                         int64_t x_scale_den, int32_t *out_x16, int32_t *out_y16);
int pgxp_ppp_accept(int32_t x16, int32_t y16, uint32_t sxy_word);
void pgxp_gte_reg_written(uint32_t reg, uint32_t value);
void pgxp_gte_mvmva(const PGXPMvmva *op);
void pgxp_gte_op_end(uint32_t op);
int pgxp_get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16);
void pgxp_store_gte_reg(uint32_t address, uint32_t reg);

/* ---- Queries of the renderers ----------------------------------------------- */
int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy,
                            int32_t *x16, int32_t *y16, uint16_t *z);
int pgxp_probe_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy);
int pgxp_load_precise_word(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16,
                           uint16_t *z);
int pgxp_load_projection(uint32_t address, uint32_t word, float record[4]);
float pgxp_get_unclamped_depth(uint32_t address, uint32_t word);
int pgxp_projective_scope_begin(PGXPProjectiveScope *scope);
void pgxp_projective_scope_end(PGXPProjectiveScope *scope);

/* ---- Diagnostics -------------------------------------------------------------- */
void pgxp_note_triangle(int precise_vertices);
void pgxp_note_rect_bypass(int bypass);
void pgxp_note_triangle_detail(const PGXPTriRecord *rec);

/* A precision shadow plugs in at run time by registering its hooks: each
 * function above calls its hook, and gives the neutral answer while no
 * shadow is registered or the hook is null. Members are named after the
 * functions without "pgxp_"; the translated-code hooks psx_pgxp_X are cpu_X. */
typedef struct PgxpShadowHooks {
  /* Hooks of translated code (after the instruction's own work) */
  void (*cpu_load)(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value);
  void (*cpu_store)(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value);
  void (*cpu_alu)(CPUState *cpu, uint32_t instr, uint32_t result, uint32_t a, uint32_t b);
  void (*cpu_muldiv)(CPUState *cpu, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t rs,
                     uint32_t rt);
  void (*cpu_cop2)(CPUState *cpu, uint32_t instr, uint32_t value, uint32_t address);
  /* Switches */
  void (*set_enabled)(int on);
  int (*enabled)(void);
  int (*active)(void);
  void (*set_projection_tracking)(int on);
  int (*projection_tracking)(void);
  int (*preserve_projection)(void);
  void (*invalidate_all)(void);
  void (*invalidate_word)(uint32_t address);
  int (*suppress_begin)(void);
  int (*suppress_end)(void);
  /* The GTE's side */
  void (*gte_push_sxy)(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy_word);
  void (*gte_mark_unclamped)(uint32_t depth);
  void (*gte_set_projection)(const float record[4]);
  int (*project_precise)(int64_t mac1, int64_t mac2, int64_t mac3, int sf, int ir1, int ir2,
                         uint16_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t x_scale_num,
                         int64_t x_scale_den, int32_t *out_x16, int32_t *out_y16);
  int (*ppp_accept)(int32_t x16, int32_t y16, uint32_t sxy_word);
  void (*gte_reg_written)(uint32_t reg, uint32_t value);
  void (*gte_mvmva)(const PGXPMvmva *op);
  void (*gte_op_end)(uint32_t op);
  int (*get_gte_sxy_checked)(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16);
  void (*store_gte_reg)(uint32_t address, uint32_t reg);
  /* Queries of the renderers */
  int (*get_precise_vertex)(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t *x16,
                            int32_t *y16, uint16_t *z);
  int (*probe_precise_vertex)(uint32_t address, uint32_t word, int32_t ix, int32_t iy);
  int (*load_precise_word)(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16,
                           uint16_t *z);
  int (*load_projection)(uint32_t address, uint32_t word, float record[4]);
  float (*get_unclamped_depth)(uint32_t address, uint32_t word);
  int (*projective_scope_begin)(PGXPProjectiveScope *scope);
  void (*projective_scope_end)(PGXPProjectiveScope *scope);
  /* Diagnostics */
  void (*note_triangle)(int precise_vertices);
  void (*note_rect_bypass)(int bypass);
  void (*note_triangle_detail)(const PGXPTriRecord *rec);
} PgxpShadowHooks;

/* Registers the shadow (null: none); the table must outlive its use. The
 * GTE looks again at which of its per-vertex hooks are there. */
void pgxp_shadow_register(const PgxpShadowHooks *hooks);

#ifdef __cplusplus
}
#endif
#endif
