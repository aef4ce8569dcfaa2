// The OpenGL renderer's render thread on a (virtual) display: the recording
// table draws the same VRAM as the immediate one from the same command
// stream (precision depth and projected triangles included), a read in the
// middle of a frame takes the context and the next frame boundary gives it
// back (not while a 24-bit picture is shown), the
// GPU's dispatcher gets the table that matches the thread, and start
// refuses what is not eligible.
#include <gmock/gmock.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/rt_backend/gl_rt.h"
#include "tests/render/opengl/gl_scene_fixture.h"

using qv::gpu::s_gpu;

namespace gl_render_thread_test {
using Backend = const GpuRenderBackend &;

RenderThreadStats ring_stats() {
  RenderThreadStats st{};
  rt_get_stats(&st);
  return st;
}

// A stream of every kind of operation the GPU sends, in frames; `boundary`
// ends each frame as the frontend does.
void stream(Backend b, const std::function<void()> &boundary) {
  b.set_draw_area(0, 0, 1023, 511);
  b.set_draw_offset(0, 0);
  b.set_semi_transparency(0, 0);
  b.set_color_modulation(128, 128, 128, 0);
  b.set_texture_window(0);
  b.set_mask_bits(0, 0);
  std::vector<uint16_t> texture(64 * 64), clut(16);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) texture[size_t(y) * 64 + x] = uint16_t((x * 3 + y * 5) & 0x7FFF) * 0x1111 & 0x7FFF;
  for (int i = 0; i < 16; ++i) clut[size_t(i)] = uint16_t(i == 0 ? 0 : (i * 2) | (31 - i) << 10 | (i & 1) << 15);
  for (int frame = 0; frame < 6; ++frame) {
    const int o = frame * 7;
    b.vram_transfer_in(512, 0, 64, 64, texture.data());
    b.vram_transfer_in(0, 480, 16, 1, clut.data());
    b.fill_rect(0, 0, 320, 240, uint16_t(0x0C63 + frame));
    b.draw_flat_triangle(10 + o, 10, 120 + o, 20, 40 + o, 110, 0x001F);
    b.draw_gouraud_triangle(150, 10 + o, 0x7C00, 300, 30 + o, 0x03E0, 200, 120 + o, 0x001F);
    b.set_semi_transparency(1, frame & 3);
    b.draw_flat_rect(20, 130, 80, 40, 0x7FFF);
    b.set_semi_transparency(0, 0);
    b.draw_textured_triangle(120, 130, 0, 0, 250, 140, 63, 0, 140, 230, 0, 63, 0, 480, uint16_t(8 | 2u << 7));
    b.draw_textured_rect(260, 150, 40, 40, 8, 8, 0, 480, uint16_t(8));
    b.draw_line(0, 235, 319, 200 - o, 0x7FE0);
    b.draw_shaded_line(5, 5, 0x7C00, 300, 60, 0x001F);
    b.copy_rect(0, 0, 400, 0, 100, 60);
    b.vram_write(330 + frame, 250, uint16_t(0x1234 + frame));
    b.set_mask_bits(1, 0);
    b.fill_rect(400, 300, 32, 16, 0x0210);
    b.draw_flat_rect(410, 305, 8, 8, 0x4210);
    b.set_mask_bits(0, 0);
    // Precise 3D triangles with depths (a near one, then a farther one in
    // another batch), and a projected triangle with a corner behind the eye.
    const int px[3] = {40, 160, 40}, py[3] = {250, 250, 370};
    for (int k = 0; k < 2; ++k) {
      b.set_mask_bits(k, 0);
      b.set_precise_triangle(1, (px[0] + 20 * k) << 16, py[0] << 16, (px[1] + 20 * k) << 16, py[1] << 16,
                             (px[2] + 20 * k) << 16, py[2] << 16);
      b.set_depth_triangle(1, 2000.0f + 1000.0f * float(k), 2000.0f, 2000.0f + 1000.0f * float(k));
      b.draw_flat_triangle(px[0] + 20 * k, py[0], px[1] + 20 * k, py[1], px[2] + 20 * k, py[2],
                           uint16_t(k ? 0x03E0 : 0x7C00));
    }
    b.set_mask_bits(0, 0);
    auto at = [](double sx, double sy, double w, double u, double v) {
      return GlProjectedVertex{sx * w, sy * w, w, u, v, 1, 0.5, 0.25};
    };
    const GlProjectedVertex tri[3] = {at(200, 260 + o, 2, 0, 0), at(300, 260, 2, 63, 0), at(200, 380, 0.5, 0, 63)};
    gl_renderer_draw_projected_triangle(tri, 8 | 2 << 7, 0, 480, 0, -1, 1);
    boundary();
  }
}

class GlRenderThread : public GlScene {
 protected:
  void SetUp() override {
    GlScene::SetUp();
    if (!IsSkipped()) dispatch_to_opengl();
  }
  void TearDown() override {
    if (!IsSkipped()) {
      gl_renderer_render_thread_stop();
      dispatch_to_software();
    }
    GlScene::TearDown();
  }
  std::vector<uint16_t> drawn_with_render_thread() {
    std::fill(vram_.begin(), vram_.end(), 0);
    start_1x();
    EXPECT_EQ(gl_renderer_render_thread_start(2), 1);
    EXPECT_EQ(gl_backend_get(), &GL_RT_BACKEND);
    stream(*gl_backend_get(), [] { gl_renderer_render_thread_frame_boundary(); });
    const RenderThreadStats st = ring_stats();
    EXPECT_GT(st.records_committed, 100u) << "the stream was recorded";
    EXPECT_EQ(st.acquisitions, 0u) << "nothing in the stream needs the context here";
    gl_renderer_render_thread_stop();
    gl_renderer_sync_cpu();
    std::vector<uint16_t> v = vram_;
    gl_renderer_shutdown();
    return v;
  }
};

TEST_F(GlRenderThread, RecordingDrawsTheSameVramAsTheImmediateTable) {
  gl_renderer_set_pgxp_depth(1);
  const std::vector<uint16_t> immediate = opengl([](Backend b) { stream(b, [] {}); });
  const std::vector<uint16_t> threaded = drawn_with_render_thread();
  gl_renderer_set_pgxp_depth(0);
  const VramComparison c = compare_vram(threaded, immediate, 0);
  EXPECT_EQ(c.differing + c.tolerated, 0) << c.first;
  // The words written by the CPU on the render thread reached the
  // emulation's VRAM.
  EXPECT_EQ(threaded[250 * 1024 + 335], 0x1234 + 5);
  EXPECT_EQ(threaded[480 * 1024 + 3], immediate[480 * 1024 + 3]);
}

TEST_F(GlRenderThread, AReadInTheMiddleOfAFrameTakesTheContextUntilTheFrameBoundary) {
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  Backend b = *gl_backend_get();
  b.set_draw_area(0, 0, 1023, 511);
  b.set_draw_offset(0, 0);
  b.fill_rect(100, 100, 8, 8, 0x03E0);          // drawn by the render thread on the surfaces
  const uint16_t words[2] = {0x7C1F, 0x1111};
  b.vram_transfer_in(200, 50, 2, 1, words);     // written into its VRAM copy
  const RenderThreadStats before = ring_stats();
  EXPECT_EQ(b.vram_read(103, 104), 0x03E0);
  EXPECT_EQ(b.vram_read(201, 50), 0x1111);
  EXPECT_EQ(rt_held(), 1);
  RenderAcquireEvent ev[4];
  ASSERT_EQ(rt_acquire_events(ev, 4), 1) << "the second read found the context held";
  EXPECT_STREQ(ev[0].reason, "vram_read");
  // The rest of the frame runs at once on this thread.
  b.fill_rect(0, 0, 4, 4, 0x7FFF);
  EXPECT_EQ(vram_[0], 0) << "a fill under GPU authority reaches the surfaces, not the CPU copy";
  EXPECT_EQ(b.vram_read(1, 1), 0x7FFF);
  const RenderThreadStats during = ring_stats();
  EXPECT_EQ(during.records_committed, before.records_committed);
  gl_renderer_render_thread_frame_boundary();
  EXPECT_EQ(rt_held(), 0);
  b.fill_rect(8, 8, 4, 4, 0x001F);
  const RenderThreadStats after = ring_stats();
  EXPECT_EQ(after.releases, 1u);
  EXPECT_EQ(after.records_committed, during.records_committed + 1) << "recorded again";
  EXPECT_EQ(b.vram_read(9, 9), 0x001F);
  EXPECT_EQ(b.vram_read(2, 2), 0x7FFF) << "the private copy took over what the emulation thread did";
}

TEST_F(GlRenderThread, WhileA24BitPictureIsShownTheContextStaysOnTheEmulationThread) {
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  gl_renderer_render_thread_measure(1);  // frame marks are recorded while measuring
  Backend b = *gl_backend_get();
  b.set_draw_area(0, 0, 1023, 511);
  s_gpu.display_depth = 1;  // a 24-bit picture shown
  b.fill_rect(0, 0, 4, 4, 0x001F);
  RenderAcquireEvent ev[4];
  ASSERT_EQ(rt_acquire_events(ev, 4), 1);
  EXPECT_STREQ(ev[0].reason, "depth24");
  const RenderThreadStats before = ring_stats();
  for (int frame = 0; frame < 3; ++frame) {
    gl_renderer_render_thread_frame_boundary();
    EXPECT_EQ(rt_held(), 1) << "frame " << frame;
    b.fill_rect(8, 8, 4, 4, 0x03E0);
  }
  const RenderThreadStats during = ring_stats();
  EXPECT_EQ(during.records_committed, before.records_committed) << "no frame marks, no records";
  EXPECT_EQ(during.acquisitions, 1u);
  EXPECT_EQ(during.releases, 0u);
  // The first drawing under a 15-bit picture (here, still on this thread)
  // ends the 24-bit phase; the frame boundary after it gives the context back.
  s_gpu.display_depth = 0;
  b.fill_rect(16, 16, 4, 4, 0x7C00);
  gl_renderer_render_thread_frame_boundary();
  EXPECT_EQ(rt_held(), 0);
  b.fill_rect(24, 24, 4, 4, 0x7FFF);
  const RenderThreadStats after = ring_stats();
  EXPECT_EQ(after.releases, 1u);
  EXPECT_EQ(after.records_committed, during.records_committed + 2) << "a frame mark and the fill";
  EXPECT_EQ(b.vram_read(9, 9), 0x03E0);
  EXPECT_EQ(b.vram_read(17, 17), 0x7C00);
  EXPECT_EQ(b.vram_read(25, 25), 0x7FFF);
  gl_renderer_render_thread_measure(0);
}

TEST_F(GlRenderThread, TheDispatcherGetsTheTableOfTheRunningThread) {
  start_1x();
  EXPECT_EQ(gl_backend_get(), &GL_BACKEND);
  struct Case {
    int asked, limit;
  };
  const Case kCases[] = {{0, 1}, {2, 2}, {20, 8}};
  for (const Case &c : kCases) {
    ASSERT_EQ(gl_renderer_render_thread_start(c.asked), 1);
    EXPECT_EQ(gl_renderer_render_thread_start(5), 1) << "already running";
    EXPECT_EQ(gl_backend_get(), &GL_RT_BACKEND);
    EXPECT_EQ(gl_renderer_render_thread_active(), 1);
    const RenderThreadStats st = ring_stats();
    EXPECT_EQ(st.frames_limit, c.limit) << "asked " << c.asked;
    // The dispatcher's draw-area query answers from the recording table's
    // mirror before the render thread has run the record.
    gr_set_draw_area(3, 4, 500, 400);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    gr_get_draw_area(&x1, &y1, &x2, &y2);
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{3, 4, 500, 400}));
    gl_renderer_render_thread_stop();
    EXPECT_EQ(gl_backend_get(), &GL_BACKEND);
    EXPECT_EQ(gl_renderer_render_thread_active(), 0);
  }
  // Not eligible on the software renderer's dispatcher.
  dispatch_to_software();
  EXPECT_EQ(gl_renderer_render_thread_start(2), 0);
  EXPECT_EQ(gl_backend_get(), &GL_BACKEND);
}

TEST_F(GlRenderThread, TheStatisticsTextStopsAfterTheFirstFragmentWhenTheBufferIsFull) {
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  GL_RT_BACKEND.vram_read(0, 0);
  char big[4096];
  const int n = gl_renderer_render_thread_json(big, sizeof big);
  ASSERT_GT(n, 0);
  const std::string text(big, size_t(n));
  EXPECT_THAT(text, ::testing::StartsWith("\"active\":1,\"held\":1,\"max_frames\":2,"));
  EXPECT_THAT(text, ::testing::HasSubstr("\"recent_acquires\":[{\"frame\":0,\"wait_us\":"));
  EXPECT_THAT(text, ::testing::HasSubstr("\"reason\":\"vram_read\"}],"));
  const std::string first = text.substr(0, text.find('[') + 1);
  char small[10];
  EXPECT_EQ(gl_renderer_render_thread_json(small, sizeof small), int(first.size()));
  EXPECT_EQ(std::string(small), first.substr(0, 9));
}

}  // namespace

namespace gl_render_thread_test {

TEST_F(GlRenderThread, FrameCostsAreMeasuredAndAFrameThatLostTheContextIsDropped) {
  set_env("PSX_DYNRES_GPU_TIMER", "0");  // CPU time only: GPU figures stay 0
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  EXPECT_EQ(gl_renderer_render_thread_measure(1), 0);
  uint64_t before[6], after[6];
  gl_renderer_render_thread_costs(before);
  Backend b = *gl_backend_get();
  for (int f = 0; f < 3; ++f) {
    b.fill_rect(0, 0, 64, 64, uint16_t(0x1000 + f));
    gl_renderer_render_thread_frame_boundary();
  }
  b.fill_rect(0, 0, 64, 64, 0x2000);
  b.vram_read(1, 1);  // the context leaves the render thread mid-frame
  gl_renderer_render_thread_frame_boundary();
  gl_renderer_render_thread_stop();
  gl_renderer_render_thread_costs(after);
  EXPECT_EQ(after[0] - before[0], 3u) << "frames measured";
  EXPECT_GT(after[2], before[2]) << "CPU time";
  EXPECT_EQ(after[3], before[3]) << "GPU time without timers";
  EXPECT_EQ(after[4], before[4]) << "GPU frames";
  EXPECT_EQ(after[5] - before[5], 1u) << "the frame that lost the context";
  EXPECT_EQ(gl_renderer_render_thread_measure(0), 1);
  unsetenv("PSX_DYNRES_GPU_TIMER");
}

TEST_F(GlRenderThread, ADeferredPeekIsRecordedAndFilledByTheRenderThread) {
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  Backend b = *gl_backend_get();
  b.fill_rect(16, 16, 8, 2, 0x1234);
  std::vector<uint16_t> words(16, 0xFFFF);
  EXPECT_EQ(gl_renderer_fbo_peek_deferred(16, 16, 8, 2, words.data()), 1);
  EXPECT_EQ(gl_renderer_fbo_peek_deferred(1020, 0, 8, 2, words.data()), 0) << "outside VRAM";
  EXPECT_EQ(rt_held(), 0) << "recorded, not taken";
  gl_renderer_render_thread_frame_boundary();
  rt_drain();
  EXPECT_EQ(words, std::vector<uint16_t>(16, 0x1234));
}

}  // namespace

namespace gl_render_thread_test {

TEST_F(GlRenderThread, ASavestateLoadedWhileTheThreadRunsIsWhatVramHoldsAfterTheRestage) {
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  Backend b = *gl_backend_get();
  const uint16_t before = 0x1111;
  b.vram_transfer_in(40, 60, 1, 1, &before);  // into the render thread's copy
  gl_renderer_render_thread_frame_boundary();
  rt_drain();
  vram_[60 * 1024 + 40] = 0x2222;  // the load writes the GPU's own array
  gl_renderer_restage_vram_after_savestate();
  EXPECT_EQ(b.vram_read(40, 60), 0x2222);
  gl_renderer_render_thread_frame_boundary();
  EXPECT_EQ(b.vram_read(40, 60), 0x2222) << "and the render thread took it over";
}

}  // namespace

namespace gl_render_thread_test {

// A native-wide frame: the target, a clear, draws reaching both margins and
// a margin clear, as the widescreen engine issues them.
void wide_frame(Backend b) {
  b.set_draw_area(0, 0, 319, 239);
  b.set_draw_offset(0, 0);
  b.set_semi_transparency(0, 0);
  b.set_mask_bits(0, 0);
  b.wide_set_view(0, 0, 0, 0);
  b.wide_configure(426, 53);
  b.wide_set_target(0);
  b.wide_clear(0, 0, 512, 0x0421);
  b.draw_flat_triangle(-40, 10, 100, 60, 10, 200, 0x7C00);
  b.draw_gouraud_triangle(250, 30, 0x001F, 372, 120, 0x03E0, 200, 220, 0x7C00);
  b.wide_clear_margins(0, 200, 20, 0x03E0, 1);
}

std::vector<uint32_t> wide_picture(Backend b) {
  std::vector<uint32_t> px(426 * 512, 0);
  px.resize(size_t(b.render_wide_display(px.data(), 426 * 4, 0, 0, 512)));
  return px;
}

TEST_F(GlRenderThread, NativeWideDrawingRecordedForTheRenderThreadMatchesTheImmediateTable) {
  std::fill(vram_.begin(), vram_.end(), 0);
  start_1x();
  wide_frame(GL_BACKEND);
  const std::vector<uint32_t> immediate = wide_picture(GL_BACKEND);
  gl_renderer_shutdown();

  std::fill(vram_.begin(), vram_.end(), 0);
  start_1x();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  Backend b = *gl_backend_get();
  wide_frame(b);
  // The emulation thread answers a wide present from what it recorded, not
  // from surfaces the render thread has yet to make or has already let go.
  const uint64_t records = ring_stats().records_committed;
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1) << "configured and targeted, not yet drawn";
  EXPECT_EQ(ring_stats().records_committed, records + 1);
  EXPECT_EQ(gl_renderer_present_wide_fbo(512, 0, 240, 0), 0) << "no surface for the base";
  EXPECT_EQ(ring_stats().records_committed, records + 1);
  gl_renderer_render_thread_frame_boundary();
  const std::vector<uint32_t> threaded = wide_picture(b);
  gl_renderer_render_thread_frame_boundary();  // gives the context back
  rt_drain();
  b.wide_configure(0, 0);
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 0) << "widescreen turned off, not yet run";
  gl_renderer_render_thread_stop();
  gl_renderer_shutdown();

  ASSERT_EQ(immediate.size(), size_t(426 * 512));
  EXPECT_EQ(threaded, immediate);
  EXPECT_EQ(immediate[size_t(30) * 426 + 20], 0xFF0000F8u) << "the blue triangle in the left margin";
  EXPECT_EQ(immediate[size_t(210) * 426 + 10], 0xFF00F800u) << "the cleared left margin";
}

}  // namespace
