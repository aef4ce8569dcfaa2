// tests/gte/gte_test_shadow.cpp — a precision shadow for the GTE tests: it
// replaces the inert hooks, records what the GTE hands it and answers SXY
// queries from the table the test fills. Linked into the tests as an object of
// their own (not from a library), so that its definitions win over the inert
// ones; the benchmark runs with the inert shadow, as the program does.
#include "gte/pgxp.h"
#include "tests/gte/gte_test_standins.h"

using gte_test::g_standins;

extern "C" {

void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy) {
  g_standins.pushes.push_back({x16, y16, z, sxy});
}
void pgxp_gte_op_end(uint32_t op) { g_standins.op_ends.push_back(op); }
void pgxp_gte_reg_written(uint32_t reg, uint32_t) { g_standins.reg_writes.push_back(reg); }
void pgxp_store_gte_reg(uint32_t, uint32_t reg) { g_standins.gte_stores.push_back(reg); }
void pgxp_gte_mvmva(const PGXPMvmva *op) { g_standins.mvmvas.push_back(*op); }
int pgxp_get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16) {
  if (i > 2) return 0;
  const gte_test::PreciseSxy &p = g_standins.precise[i];
  if (!p.known || (check && p.word != word)) return 0;
  if (x16) *x16 = p.x16;
  if (y16) *y16 = p.y16;
  return 1;
}

}  // extern "C"
