// tests/gte/gte_test_standins.cpp — the GTE's neighbours as the tests and the
// benchmark need them. The runtime, the GPU and the frontend define these in
// the program. The recording precision shadow is gte_test_shadow.cpp.
#include "tests/gte/gte_test_standins.h"

#include "gte/gte_services.h"
#include "runtime/include/psx_cpu_state.h"

namespace gte_test {

Standins g_standins;

namespace {
uint64_t frames = 0;
const PsxHostServices kHost = {&frames};
int32_t netplay_active(void) { return g_standins.netplay; }
}  // namespace

void reset_standins() {
  g_standins = Standins{};
  PsxSessionHooks session{};
  session.netplay_active = netplay_active;
  psx_session_register(&session);
  psx_host_register(&kHost);
}

}  // namespace gte_test

using gte_test::g_standins;

extern "C" {

uint32_t g_debug_last_store_pc = 0;
uint32_t g_psx_last_fn_entry = 0;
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

}  // extern "C"

int gpu_ws_present_native_43(void) { return g_standins.present_native_43; }
