// gte/pgxp.cpp — the precision shadow's interface (pgxp.h): each function
// calls the registered shadow's hook, or gives the neutral answer (hooks
// change nothing, queries find nothing, switches stay off) while there is
// none. The shadow is not kept yet; tests register recording shadows.
#include "gte/pgxp.h"

#include "gte/gte_internal.h"

namespace {
// Forwards the precision calls of translated code, the GTE and the renderers through one table of
// function pointers, so callers link to fixed C names while the table behind them can change at
// run time. Forwarders test their own entry on each call, so a table may fill some entries and
// leave others null. Arguments and results pass through unchanged. Registration swaps the table
// pointer and then tells a single listener; no lock guards either step.
const PgxpShadowHooks kNone = {};
// Never null: it starts at the empty table and registration replaces null with it, so the
// forwarders dereference it without a test. The table is not copied and must outlive its
// registration.
const PgxpShadowHooks *s_shadow = &kNone;
void (*s_changed)(void) = nullptr;
}  // namespace

namespace Quorvalen::GTE {
// A reference kept across a registration still names the old table. Entries may be null, so test
// them before calling.
const PgxpShadowHooks &registered_shadow() { return *s_shadow; }
// Holds one listener: a second call replaces the first, and null removes it. The listener is not
// called for a table that is already registered.
void on_shadow_change(void (*fn)(void)) { s_changed = fn; }
}  // namespace Quorvalen::GTE

extern "C" {

void pgxp_shadow_register(const PgxpShadowHooks *hooks) {
  s_shadow = hooks ? hooks : &kNone;
  // Runs after the swap, so a listener that calls registered_shadow() sees the new table. It also
  // runs when the same table is registered again.
  if (s_changed) s_changed();
}

// ---- Hooks of translated code (after the instruction's own work)

void psx_pgxp_load(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value) {
  if (s_shadow->cpu_load) s_shadow->cpu_load(cpu, instr, address, value);
}
void psx_pgxp_store(CPUState *cpu, uint32_t instr, uint32_t address, uint32_t value) {
  if (s_shadow->cpu_store) s_shadow->cpu_store(cpu, instr, address, value);
}
void psx_pgxp_alu(CPUState *cpu, uint32_t instr, uint32_t result, uint32_t a, uint32_t b) {
  if (s_shadow->cpu_alu) s_shadow->cpu_alu(cpu, instr, result, a, b);
}
void psx_pgxp_muldiv(CPUState *cpu, uint32_t instr, uint32_t hi, uint32_t lo, uint32_t rs, uint32_t rt) {
  if (s_shadow->cpu_muldiv) s_shadow->cpu_muldiv(cpu, instr, hi, lo, rs, rt);
}
void psx_pgxp_cop2(CPUState *cpu, uint32_t instr, uint32_t value, uint32_t address) {
  // Here value comes before address, the reverse of load and store. Both are uint32_t, so the
  // compiler would not catch a swap.
  if (s_shadow->cpu_cop2) s_shadow->cpu_cop2(cpu, instr, value, address);
}

// ---- Switches

void pgxp_set_enabled(int on) {
  if (s_shadow->set_enabled) s_shadow->set_enabled(on);
}
int pgxp_enabled(void) {
  return s_shadow->enabled ? s_shadow->enabled() : 0;
}
int pgxp_active(void) {
  return s_shadow->active ? s_shadow->active() : 0;
}
void pgxp_set_projection_tracking(int on) {
  if (s_shadow->set_projection_tracking) s_shadow->set_projection_tracking(on);
}
int pgxp_projection_tracking(void) {
  return s_shadow->projection_tracking ? s_shadow->projection_tracking() : 0;
}
int pgxp_preserve_projection(void) {
  return s_shadow->preserve_projection ? s_shadow->preserve_projection() : 0;
}
void pgxp_invalidate_all(void) {
  if (s_shadow->invalidate_all) s_shadow->invalidate_all();
}
void pgxp_invalidate_word(uint32_t address) {
  if (s_shadow->invalidate_word) s_shadow->invalidate_word(address);
}
int pgxp_suppress_begin(void) {
  // No depth is counted here. Begin and end each go to the table registered at that moment, so a
  // registration between them splits the pair.
  return s_shadow->suppress_begin ? s_shadow->suppress_begin() : 0;
}
int pgxp_suppress_end(void) {
  return s_shadow->suppress_end ? s_shadow->suppress_end() : 0;
}

// ---- The GTE's side

void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy_word) {
  if (s_shadow->gte_push_sxy) s_shadow->gte_push_sxy(x16, y16, z, sxy_word);
}
void pgxp_gte_mark_unclamped(uint32_t depth) {
  if (s_shadow->gte_mark_unclamped) s_shadow->gte_mark_unclamped(depth);
}
void pgxp_gte_set_projection(const float record[4]) {
  if (s_shadow->gte_set_projection) s_shadow->gte_set_projection(record);
}
int pgxp_project_precise(int64_t mac1, int64_t mac2, int64_t mac3, int sf, int ir1, int ir2, uint16_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t x_scale_num, int64_t x_scale_den, int32_t *out_x16, int32_t *out_y16) {
  // Without the hook the outputs stay unwritten, so check for a nonzero result before reading
  // them.
  return s_shadow->project_precise ? s_shadow->project_precise(mac1, mac2, mac3, sf, ir1, ir2, sz3, h, ofx, ofy, x_scale_num, x_scale_den, out_x16, out_y16) : 0;
}
int pgxp_ppp_accept(int32_t x16, int32_t y16, uint32_t sxy_word) {
  return s_shadow->ppp_accept ? s_shadow->ppp_accept(x16, y16, sxy_word) : 0;
}
void pgxp_gte_reg_written(uint32_t reg, uint32_t value) {
  if (s_shadow->gte_reg_written) s_shadow->gte_reg_written(reg, value);
}
void pgxp_gte_mvmva(const PGXPMvmva *op) {
  if (s_shadow->gte_mvmva) s_shadow->gte_mvmva(op);
}
void pgxp_gte_op_end(uint32_t op) {
  if (s_shadow->gte_op_end) s_shadow->gte_op_end(op);
}
int pgxp_get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16) {
  return s_shadow->get_gte_sxy_checked ? s_shadow->get_gte_sxy_checked(i, word, check, x16, y16) : 0;
}
void pgxp_store_gte_reg(uint32_t address, uint32_t reg) {
  if (s_shadow->store_gte_reg) s_shadow->store_gte_reg(address, reg);
}

// ---- Queries of the renderers

int pgxp_get_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t *x16, int32_t *y16, uint16_t *z) {
  if (s_shadow->get_precise_vertex) return s_shadow->get_precise_vertex(address, word, ix, iy, x16, y16, z);
  // Unlike the other queries, this one fills its outputs without a hook, and skips null pointers.
  // The shift is done unsigned because ix may be negative: -3 becomes 0xFFFD0000, which is -3 in
  // 16.16. Values outside -32768 to 32767 lose their upper bits.
  if (x16) *x16 = static_cast<int32_t>(static_cast<uint32_t>(ix) << 16);
  if (y16) *y16 = static_cast<int32_t>(static_cast<uint32_t>(iy) << 16);
  if (z) *z = 0;
  return 0;
}
int pgxp_probe_precise_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy) {
  return s_shadow->probe_precise_vertex ? s_shadow->probe_precise_vertex(address, word, ix, iy) : 0;
}
int pgxp_load_precise_word(uint32_t address, uint32_t expected, int32_t *x16, int32_t *y16, uint16_t *z) {
  // On the 0 given without a hook, x16, y16 and z keep the caller's old contents; there is no
  // integer fallback here.
  return s_shadow->load_precise_word ? s_shadow->load_precise_word(address, expected, x16, y16, z) : 0;
}
int pgxp_load_projection(uint32_t address, uint32_t word, float record[4]) {
  return s_shadow->load_projection ? s_shadow->load_projection(address, word, record) : 0;
}
float pgxp_get_unclamped_depth(uint32_t address, uint32_t word) {
  return s_shadow->get_unclamped_depth ? s_shadow->get_unclamped_depth(address, word) : 0.0f;
}
int pgxp_projective_scope_begin(PGXPProjectiveScope *scope) {
  // Without the hook the scope is not touched, so its fields stay as the caller initialised them.
  return s_shadow->projective_scope_begin ? s_shadow->projective_scope_begin(scope) : 0;
}
void pgxp_projective_scope_end(PGXPProjectiveScope *scope) {
  if (s_shadow->projective_scope_end) s_shadow->projective_scope_end(scope);
}

// ---- Diagnostics

void pgxp_note_triangle(int precise_vertices) {
  if (s_shadow->note_triangle) s_shadow->note_triangle(precise_vertices);
}
void pgxp_note_rect_bypass(int bypass) {
  if (s_shadow->note_rect_bypass) s_shadow->note_rect_bypass(bypass);
}
void pgxp_note_triangle_detail(const PGXPTriRecord *rec) {
  // Only the pointer is passed on, so the record's layout is not needed here.
  if (s_shadow->note_triangle_detail) s_shadow->note_triangle_detail(rec);
}

}  // extern "C"
