// Render-pass checkpoints of the GPU and the widescreen engine's per-frame
// state, the state hash, the projective scope and the precision switches.
#include <cstdint>

#include "gpu/gpu_precision.h"
#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_state.h"
#include "gte/pgxp.h"
#include "runtime/include/psx_host.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/gpu/recording_backend.h"

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;

namespace {

using RenderPass = WsTest;

// The offset of 10 has to survive: a restore that applied an empty checkpoint would overwrite it.
TEST_F(RenderPass, ARestoreWithoutASaveDoesNothing) {
  gp0({0xE5000000u | 10u});  // drawing offset x 10
  gpu_pass_checkpoint_restore();
  EXPECT_EQ(s_gpu.draw_offset_x, 10);
}

TEST_F(RenderPass, CheckpointRestoresOnce) {
  gp0({0xE5000000u | 10u});
  // The two stamps get different values, so a restore that mixed them up would show.
  ws_tracking.last_world3d_stamp = 77;
  ws_tracking.last_tag_stamp = 66;
  ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
  gp0({0xE5000000u | 20u});
  ws_tracking.last_world3d_stamp = 88;
  ws_tracking.last_tag_stamp = 99;
  gpu_pass_checkpoint_restore();
  EXPECT_EQ(s_gpu.draw_offset_x, 10);
  EXPECT_EQ(ws_tracking.last_world3d_stamp, 77);
  EXPECT_EQ(ws_tracking.last_tag_stamp, 66);
  gp0({0xE5000000u | 30u});
  // The first restore used up the checkpoint, so this one must leave 30 in place instead of going
  // back to 10.
  gpu_pass_checkpoint_restore();
  EXPECT_EQ(s_gpu.draw_offset_x, 30) << "a checkpoint is used by one restore";
}

// A tag made after the checkpoint is gone again after the restore.
TEST_F(RenderPass, CheckpointCarriesTheTags) {
  *g_psx_host_frames = 100;
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t header = 0x80040000u;
  // The command word follows the packet's header word, and the tagging call below is given the
  // header's address.
  g_nb.guest_words[header + 4] = 0x64808080u;  // a textured rectangle
  ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
  ASSERT_NE(gpu_ws_tag_background_prim(header), 0u);
  EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
  gpu_pass_checkpoint_restore();
  EXPECT_EQ(gpu_ws_background_requires_full_composite(), 0);
}

int retained_scene() { return 1; }

// The restore asks the scene decision which native-wide target to draw to;
// what asking holds (here the retained scene's answer) is put back as saved.
TEST_F(RenderPass, ChoosingTheTargetLeavesTheSceneAsSaved) {
  *g_psx_host_frames = 100;
  gpu_ws_configure(16, 9, 0, 0, 2);
  gpu_ws_set_full_2d(0);
  psx_mod_set_retained_scene_predicate(retained_scene);
  EXPECT_EQ(gpu_pass_checkpoint_save(), 1);  // nothing held, a 4:3 scene
  // The restore asks for the scene while the predicate answers 1. If that answer stayed held, the
  // switch to full 2D below could not change the result.
  gpu_pass_checkpoint_restore();
  gpu_ws_set_full_2d(1);
  EXPECT_EQ(gpu_ws_present_native_43(), 0) << "nothing held: the wide answer of now";
  gpu_ws_set_full_2d(0);
  psx_mod_set_retained_scene_predicate(nullptr);
}

// The hash is stable while nothing happens, but reading the status register changes it. Code that
// compares two hashes must not poll in between.
TEST_F(RenderPass, StateHashFollowsRegistersAndPolls) {
  const uint64_t h0 = gpu_pass_state_hash();
  EXPECT_NE(h0, 0u);
  EXPECT_EQ(gpu_pass_state_hash(), h0);
  gp0({0xE5000000u | 10u});
  const uint64_t h1 = gpu_pass_state_hash();
  EXPECT_NE(h1, h0);
  gpu_read_gpustat();
  EXPECT_NE(gpu_pass_state_hash(), h1) << "the poll count is part of it";
}

// Texture correction, precise NCLIP and projection correction each ask for the same vertex
// tracking. It stays on until the last of them is off, so the order of switching matters here.
TEST_F(RenderPass, SwitchesOfThePrecisionShadow) {
  gpu_ws_configure(16, 9, 0, 0, 1);
  gpu_ws_set_precise_nclip(1);
  gpu_texture_correction_set(1);
  EXPECT_EQ(pgxp_enabled(), 1);
  gpu_texture_correction_set(0);
  EXPECT_EQ(pgxp_enabled(), 1) << "precise NCLIP keeps it on";
  gpu_ws_set_precise_nclip(0);
  EXPECT_EQ(pgxp_enabled(), 0);
  gpu_ws_configure(4, 3, 0, 0, 0);
  gpu_ws_set_precise_nclip(1);
  EXPECT_EQ(pgxp_enabled(), 1) << "on at 4:3 too: a wider picture chosen later re-derives nothing";
  gpu_ws_set_precise_nclip(0);
  // Begin reports success even with the feature off, so its result does not tell whether
  // projective rendering is active; the enabled query does.
  EXPECT_EQ(gpu_render_projective_begin(), 1) << "projective rendering off: nothing to open";
  EXPECT_EQ(gpu_render_projective_enabled(), 0);
  psx_mod_set_native_wide_projection_correction(1);
  // Starts at 9 so that the 0 checked below must have been written by the call.
  uint64_t vertices = 9;
  EXPECT_EQ(gpu_ws_native_wide_projection_correction(&vertices), 1);
  EXPECT_EQ(vertices, 0u);
  EXPECT_EQ(pgxp_projection_tracking(), 1);
  EXPECT_EQ(pgxp_enabled(), 1);
  psx_mod_set_native_wide_projection_correction(0);
  EXPECT_EQ(pgxp_projection_tracking(), 0);
  EXPECT_EQ(psx_mod_texture_banks_supported(), 0) << "software";
  // Must be set before the backend is chosen, because the recorder's getter returns null while it
  // is clear.
  g_recorder_available = true;
  gr_set_backend(GPU_BACKEND_VULKAN);
  EXPECT_EQ(psx_mod_texture_banks_supported(), 0) << "Vulkan";
  g_recorder_available = false;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
}

}  // namespace
