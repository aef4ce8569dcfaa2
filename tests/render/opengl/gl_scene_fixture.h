// tests/render/opengl/gl_scene_fixture.h — the renderer started at 1x on a
// hidden window, and the comparison of its VRAM with the software
// rasteriser's after the same drawing.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_scene_fixture_compare.h"
#include "tests/render/scene_rows.h"

class GlScene : public GlDisplay {
 public:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }

 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    vram_.assign(1024 * 512, 0);
    gl_renderer_set_cpu_auth_dual(0);
  }
  void TearDown() override {
    gl_renderer_set_dithering(1);
    gl_renderer_set_accurate_blending(1);
    gl_renderer_set_texture_lod(0, 1);
    gl_renderer_set_texture_window_batching(0);
    GlDisplay::TearDown();
  }
  // The renderer at 1x with the CPU copy uploaded, drawing in the neutral
  // state: the drawing state outlives a context, so whatever an earlier
  // test left (blending, mask bits, a texture window) is set back.
  void start_1x() {
    GL_BACKEND.init(vram_.data());
    sw_set_faithful_authority(0);
    GL_BACKEND.set_scale(1);
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
    const GpuRenderBackend &b = GL_BACKEND;
    b.set_draw_area(0, 0, 1023, 511);
    b.set_draw_offset(0, 0);
    b.set_semi_transparency(0, 0);
    b.set_mask_bits(0, 0);
    b.set_texture_window(0);
    b.set_color_modulation(128, 128, 128, 0);
    b.set_texture_filter(0);
    gl_renderer_flush_cpu_uploads();
  }
  // The software rasteriser's VRAM after draw(SW_BACKEND).
  template <class Draw>
  static std::vector<uint16_t> software(Draw &&draw) {
    return scenes::software(draw);
  }
  // The OpenGL renderer's VRAM after draw(GL_BACKEND), read back.
  template <class Draw>
  std::vector<uint16_t> opengl(Draw &&draw) {
    std::fill(vram_.begin(), vram_.end(), 0);
    start_1x();
    draw(GL_BACKEND);
    gl_renderer_sync_cpu();
    std::vector<uint16_t> v = vram_;
    gl_renderer_shutdown();
    return v;
  }
  std::vector<uint16_t> vram_;
};
