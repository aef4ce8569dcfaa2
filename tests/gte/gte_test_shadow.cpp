// tests/gte/gte_test_shadow.cpp — a precision shadow for the GTE tests: it
// records what the GTE hands it and answers SXY queries from the table the
// test fills. Registered by the tests' fixture; the benchmark runs without a
// shadow, as the program does.
#include "gte/pgxp.h"
#include "tests/gte/gte_test_standins.h"

using gte_test::g_standins;

namespace {

void push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy) { g_standins.pushes.push_back({x16, y16, z, sxy}); }
void op_end(uint32_t op) { g_standins.op_ends.push_back(op); }
void reg_written(uint32_t reg, uint32_t) { g_standins.reg_writes.push_back(reg); }
void store_gte_reg(uint32_t, uint32_t reg) { g_standins.gte_stores.push_back(reg); }
void mvmva(const PGXPMvmva *op) { g_standins.mvmvas.push_back(*op); }
int get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16) {
  if (i > 2) return 0;
  const gte_test::PreciseSxy &p = g_standins.precise[i];
  if (!p.known || (check && p.word != word)) return 0;
  if (x16) *x16 = p.x16;
  if (y16) *y16 = p.y16;
  return 1;
}

PgxpShadowHooks recording_shadow() {
  PgxpShadowHooks h{};
  h.gte_push_sxy = push_sxy;
  h.gte_reg_written = reg_written;
  h.gte_mvmva = mvmva;
  h.gte_op_end = op_end;
  h.get_gte_sxy_checked = get_gte_sxy_checked;
  h.store_gte_reg = store_gte_reg;
  return h;
}
const PgxpShadowHooks kRecordingShadow = recording_shadow();

}  // namespace

namespace gte_test {
void use_recording_shadow() { pgxp_shadow_register(&kRecordingShadow); }
}  // namespace gte_test
