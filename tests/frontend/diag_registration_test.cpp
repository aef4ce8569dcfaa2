#include <gtest/gtest.h>

#include "diag/diag_sources.h"
#include "frontend/boot/diag_registration.h"
#include "frontend/services/host_services.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_runtime.h"

namespace {

// The diagnostics read the guest clock in line from its parts; the core's
// psx_get_cycle_count is the reference that reading must equal.
TEST(DiagSources, TheInLineClockEqualsTheCoresCount) {
  register_diag_sources();
  const uint64_t saved_clock = psx_cycle_count;
  const uint32_t saved_batch = g_psx_cyc_batch;
  uint32_t *const saved_acc = g_psx_cyc_local_acc;
  uint32_t local = 0;
  struct Case {
    uint64_t clock;
    uint32_t batch;
    bool accumulator;
    uint32_t local;
  };
  for (const Case &c : {Case{0, 0, false, 0}, Case{123456789012ull, 77, false, 0}, Case{5000, 0, true, 30},
                        Case{0xFFFFFFFF00ull, 0xFFFFFFFFu, true, 0xFFFFFFFFu}}) {
    psx_cycle_count = c.clock;
    g_psx_cyc_batch = c.batch;
    local = c.local;
    g_psx_cyc_local_acc = c.accumulator ? &local : nullptr;
    EXPECT_EQ(psx_diag_cycle_count(), psx_get_cycle_count()) << c.clock << " " << c.batch << " " << c.local;
    EXPECT_EQ(*g_psx_diag.clock, c.clock) << "the timeline's clock leaves the batch out";
  }
  psx_cycle_count = saved_clock;
  g_psx_cyc_batch = saved_batch;
  g_psx_cyc_local_acc = saved_acc;

  const uint64_t saved_frames = s_frame_count;
  s_frame_count = 0x1'2345'6789ull;
  EXPECT_EQ(g_psx_diag.host_frame(), 0x1'2345'6789ull);
  s_frame_count = saved_frames;
  psx_diag_sources_reset();
}

}  // namespace
