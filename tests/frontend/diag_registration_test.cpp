#include <gtest/gtest.h>

#include <string>

#include "diag/diag_sources.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/loader/overlay_loader.h"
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

// The crash report, the event ring and the cycle profile must say what the
// compiler and the loader are doing at the moment they record: a degraded compiler or a frozen load reported
// as healthy sends whoever reads the report after the wrong fault.
TEST(DiagSources, TheReportAndTheRingsReadTheCompilerAndTheLoaderAsTheyAre) {
  register_diag_sources();
  struct Case {
    const char *what;
    bool degrade;
    int freeze;
    uint32_t inprogress;
  };
  for (const Case &c : {Case{"healthy and idle", false, 0, 0}, Case{"degraded", true, 0, 0},
                        Case{"a frozen load", false, 1, 0}, Case{"a load in progress", false, 0, 0x80123450u}}) {
    autocompile_reset_for_tests();
    overlay_loader_reset_for_tests();
    testing::internal::CaptureStdout();
    if (c.degrade) autocompile_configure("qv_no_such_interpreter_here --go", "");
    testing::internal::GetCapturedStdout();
    overlay_loader_set_load_freeze(c.freeze);
    overlay_loader_set_native_nesting(c.inprogress ? 1 : 0, c.inprogress);
    PsxDiagReportState r;
    g_psx_diag.read_report_state(&r);
    ASSERT_EQ(r.autocompile_degraded_reason != nullptr, c.degrade) << c.what;
    if (c.degrade) {
      EXPECT_EQ(std::string(r.autocompile_degraded_reason), autocompile_degraded_reason()) << c.what;
    }
    EXPECT_EQ(r.loader_load_freeze, c.freeze) << c.what;
    EXPECT_EQ(r.loader_inprogress, c.inprogress) << c.what;
    // The event ring's "ovl" and mode and the cycle profile's "native" read
    // the same loader, so shard code is told apart from translated code.
    EXPECT_EQ(g_psx_diag.load_in_progress(), c.inprogress) << c.what;
    EXPECT_EQ(g_psx_diag.native_in_progress(), c.inprogress) << c.what;
  }
  overlay_loader_set_native_nesting(0, 0);
  autocompile_reset_for_tests();
  overlay_loader_reset_for_tests();
  psx_diag_sources_reset();
}

}  // namespace
