// Escapes across the host frames of running guest code.
#include "tests/runtime/core2_fixture.h"

namespace {

class Escapes : public SampleMachine {
 protected:
  void TearDown() override {
    psx_set_midframe_audio_pump(nullptr);
    SampleMachine::TearDown();
  }
};

// The nested host frame: the audio pump runs inside the vertical-blank
// event, inside the device service, inside translated code. It owns an
// object with a destructor when it asks for a return to the lobby.
int s_frames_closed = 0;
struct HostFrameResources {
  ~HostFrameResources() { ++s_frames_closed; }
};
void host_frame_requests_lobby() {
  HostFrameResources held;
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_LOBBY, 0, 0);
}

TEST_F(Escapes, SchedulerEscapeCrossesTheNestedHostFrame) {
  s_frames_closed = 0;
  psx_set_midframe_audio_pump(host_frame_requests_lobby);
  // A translated function (C) that runs past the frame's end, called by
  // the dispatcher; the run ends at SAMPLE_HALT when nothing escapes.
  g_sample.runner_cycles = g_psx_vblank_cycles + 1000;
  cpu.gpr[31] = SAMPLE_HALT;
  const int code = run_as_run_loop([&] { psx_dispatch(&cpu, SAMPLE_GAME_RUNNER); });
  EXPECT_EQ(code, static_cast<int>(PSX_SCHED_ESCAPE_LOBBY));
  EXPECT_EQ(g_sched_escape.code, PSX_SCHED_ESCAPE_LOBBY);
  EXPECT_EQ(s_frames_closed, 1) << "the host frame's destructor ran";
  EXPECT_EQ(g_gpu_calls.vblank_cycles.size(), 1u);
  // What the abandoned frames left behind is the run loop's to reset.
  EXPECT_EQ(g_psx_cyc_bb_defer, 1);
  EXPECT_EQ(g_psx_dispatch_depth, 1);
  EXPECT_EQ(psx_in_device_service, 1);
  g_psx_cyc_bb_defer = 0;
  g_psx_dispatch_depth = 0;
  psx_in_device_service = 0;
  g_psx_cyc_batch = 0;

  // The machine runs on: the next frame completes without an escape.
  psx_set_midframe_audio_pump(nullptr);
  g_sample.runner_cycles = 1000;
  cpu.gpr[31] = SAMPLE_HALT;
  EXPECT_EQ(run_as_run_loop([&] { psx_dispatch(&cpu, SAMPLE_GAME_RUNNER); }), -1);
  EXPECT_EQ(g_psx_dispatch_depth, 0);
  EXPECT_EQ(g_psx_cyc_bb_defer, 0);
}

TEST_F(Escapes, SchedulerEscapeCarriesItsRecord) {
  const int code = run_as_run_loop([] { psx_sched_escape_raise(PSX_SCHED_ESCAPE_RESUME, 0, 0x80012340u); });
  EXPECT_EQ(code, static_cast<int>(PSX_SCHED_ESCAPE_RESUME));
  EXPECT_EQ(g_sched_escape.resume_pc, 0x80012340u);
  EXPECT_EQ(psx_sched_escape_armed(), 0) << "the scope is gone with the try block";
}

}  // namespace
