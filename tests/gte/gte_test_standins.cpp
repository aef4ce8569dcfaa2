// tests/gte/gte_test_standins.cpp — the GTE's neighbours as the tests need
// them. The runtime, the GPU and the frontend define these in the program.
#include "tests/gte/gte_test_standins.h"

#include "gte/gte_services.h"
#include "runtime/include/psx_cpu_state.h"

namespace gte_test {

Standins g_standins;

void reset_standins() {
  g_standins = Standins{};
  g_standins.record_pushes = true;
}

}  // namespace gte_test

using gte_test::g_standins;

extern "C" {

uint32_t g_debug_last_store_pc = 0;
uint32_t g_psx_last_fn_entry = 0;
uint64_t s_frame_count = 0;
int (*g_psx_projection_command)(CPUState *, uint32_t, bool) = nullptr;

void psx_gte_set(CPUState *, uint32_t latency) {
  ++g_standins.gte_set_calls;
  g_standins.gte_set_latency = latency;
}

// Each command's cycle count minus one, by opcode.
uint32_t psx_gte_cmd_latency(uint32_t cmd) {
  static const uint8_t kLatM1[64] = {
      14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,    // 0x00-0x0F
      7, 7, 7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,  // 0x10-0x1F
      29, 0, 0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,     // 0x20-0x2F
      22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38};    // 0x30-0x3F
  return kLatM1[cmd & 63];
}

void psx_ws_note_gte_project(uint32_t vertices) { g_standins.projected_vertices += vertices; }
int gpu_ws_precise_nclip_enabled(void) { return g_standins.precise_nclip; }
int psx_netplay_active(void) { return g_standins.netplay; }

// A precision shadow that records what the GTE hands it and answers SXY
// queries from the table the test fills.
void pgxp_gte_push_sxy(int32_t x16, int32_t y16, uint16_t z, uint32_t sxy) {
  if (g_standins.record_pushes) g_standins.pushes.push_back({x16, y16, z, sxy});
}
void pgxp_gte_op_end(uint32_t op) {
  if (g_standins.record_pushes) g_standins.op_ends.push_back(op);
}
void pgxp_gte_reg_written(uint32_t reg, uint32_t) { g_standins.reg_writes.push_back(reg); }
void pgxp_store_gte_reg(uint32_t, uint32_t reg) { g_standins.gte_stores.push_back(reg); }
void pgxp_gte_mvmva(const PGXPMvmva *op) {
  if (g_standins.record_pushes) g_standins.mvmvas.push_back(*op);
}
int pgxp_get_gte_sxy_checked(uint32_t i, uint32_t word, int check, int32_t *x16, int32_t *y16) {
  if (i > 2) return 0;
  const gte_test::PreciseSxy &p = g_standins.precise[i];
  if (!p.known || (check && p.word != word)) return 0;
  if (x16) *x16 = p.x16;
  if (y16) *y16 = p.y16;
  return 1;
}

}  // extern "C"

int gpu_ws_present_native_43(void) { return g_standins.present_native_43; }
