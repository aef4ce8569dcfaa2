// gte/pgxp_inert.cpp — the precision shadow's interface without a shadow
// behind it: hooks change nothing, queries find nothing, switches stay off.
//
// The definitions are weak so that a program (or a test) linking a shadow of
// its own replaces them one by one without touching the GTE. The hooks the GTE
// calls for every vertex or command are weak aliases of named empty bodies, so
// that the GTE can tell whether anything replaced them and skip the calls
// while nothing did.
#include "gte/gte_internal.h"
#include "gte/pgxp.h"

#define PGXP_INERT __attribute__((weak))
#define PGXP_INERT_AS(body) __attribute__((weak, alias(#body)))

extern "C" {

// The empty bodies behind the aliased hooks.
void qv_pgxp_inert_push_sxy(int32_t, int32_t, uint16_t, uint32_t) {}
void qv_pgxp_inert_op_end(uint32_t) {}
int qv_pgxp_inert_preserve_projection(void) { return 0; }
void qv_pgxp_inert_mvmva(const PGXPMvmva *) {}
void qv_pgxp_inert_reg_written(uint32_t, uint32_t) {}

PGXP_INERT void psx_pgxp_load(CPUState *, uint32_t, uint32_t, uint32_t) {}
PGXP_INERT void psx_pgxp_store(CPUState *, uint32_t, uint32_t, uint32_t) {}
PGXP_INERT void psx_pgxp_alu(CPUState *, uint32_t, uint32_t, uint32_t, uint32_t) {}
PGXP_INERT void psx_pgxp_muldiv(CPUState *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
PGXP_INERT void psx_pgxp_cop2(CPUState *, uint32_t, uint32_t, uint32_t) {}

PGXP_INERT void pgxp_set_enabled(int) {}
PGXP_INERT int pgxp_enabled(void) { return 0; }
PGXP_INERT int pgxp_active(void) { return 0; }
PGXP_INERT void pgxp_set_projection_tracking(int) {}
PGXP_INERT int pgxp_projection_tracking(void) { return 0; }
int pgxp_preserve_projection(void) PGXP_INERT_AS(qv_pgxp_inert_preserve_projection);
PGXP_INERT void pgxp_invalidate_all(void) {}
PGXP_INERT void pgxp_invalidate_word(uint32_t) {}
PGXP_INERT int pgxp_suppress_begin(void) { return 0; }
PGXP_INERT int pgxp_suppress_end(void) { return 0; }

void pgxp_gte_push_sxy(int32_t, int32_t, uint16_t, uint32_t) PGXP_INERT_AS(qv_pgxp_inert_push_sxy);
PGXP_INERT void pgxp_gte_mark_unclamped(uint32_t) {}
PGXP_INERT void pgxp_gte_set_projection(const float *) {}
PGXP_INERT int pgxp_project_precise(int64_t, int64_t, int64_t, int, int, int, uint16_t, uint32_t, int32_t,
                                    int32_t, int64_t, int64_t, int32_t *, int32_t *) {
  return 0;
}
PGXP_INERT int pgxp_ppp_accept(int32_t, int32_t, uint32_t) { return 0; }
void pgxp_gte_reg_written(uint32_t, uint32_t) PGXP_INERT_AS(qv_pgxp_inert_reg_written);
void pgxp_gte_mvmva(const PGXPMvmva *) PGXP_INERT_AS(qv_pgxp_inert_mvmva);
void pgxp_gte_op_end(uint32_t) PGXP_INERT_AS(qv_pgxp_inert_op_end);
PGXP_INERT int pgxp_get_gte_sxy_checked(uint32_t, uint32_t, int, int32_t *, int32_t *) { return 0; }
PGXP_INERT void pgxp_store_gte_reg(uint32_t, uint32_t) {}

PGXP_INERT int pgxp_get_precise_vertex(uint32_t, uint32_t, int32_t ix, int32_t iy, int32_t *x16, int32_t *y16,
                                       uint16_t *z) {
  if (x16) *x16 = static_cast<int32_t>(static_cast<uint32_t>(ix) << 16);
  if (y16) *y16 = static_cast<int32_t>(static_cast<uint32_t>(iy) << 16);
  if (z) *z = 0;
  return 0;
}
PGXP_INERT int pgxp_probe_precise_vertex(uint32_t, uint32_t, int32_t, int32_t) { return 0; }
PGXP_INERT int pgxp_load_precise_word(uint32_t, uint32_t, int32_t *, int32_t *, uint16_t *) { return 0; }
PGXP_INERT int pgxp_load_projection(uint32_t, uint32_t, float *) { return 0; }
PGXP_INERT float pgxp_get_unclamped_depth(uint32_t, uint32_t) { return 0.0f; }
PGXP_INERT int pgxp_projective_scope_begin(PGXPProjectiveScope *) { return 0; }
PGXP_INERT void pgxp_projective_scope_end(PGXPProjectiveScope *) {}

PGXP_INERT void pgxp_note_triangle(int) {}
PGXP_INERT void pgxp_note_rect_bypass(int) {}
PGXP_INERT void pgxp_note_triangle_detail(const PGXPTriRecord *) {}

}  // extern "C"

namespace Quorvalen::GTE {

namespace {
// True when the linked definition of a hook is not its empty body. The
// addresses are hidden from the optimiser, which could otherwise assume a
// weak alias still binds to its body.
template <typename Fn>
bool replaced(Fn *hook, Fn *inert) {
  void *a = reinterpret_cast<void *>(hook);
  void *b = reinterpret_cast<void *>(inert);
  asm("" : "+r"(a), "+r"(b));
  return a != b;
}
}  // namespace

ShadowHooks detect_shadow_hooks() {
  ShadowHooks h;
  h.known = true;
  h.push_sxy = replaced(&pgxp_gte_push_sxy, &qv_pgxp_inert_push_sxy);
  h.op_end = replaced(&pgxp_gte_op_end, &qv_pgxp_inert_op_end);
  h.preserve_projection = replaced(&pgxp_preserve_projection, &qv_pgxp_inert_preserve_projection);
  h.mvmva = replaced(&pgxp_gte_mvmva, &qv_pgxp_inert_mvmva);
  h.reg_written = replaced(&pgxp_gte_reg_written, &qv_pgxp_inert_reg_written);
  return h;
}

}  // namespace Quorvalen::GTE
