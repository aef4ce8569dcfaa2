// The GPU's golden scenes and the pictures of the guest programs, drawn
// through the GPU's command decoder once on the software rasteriser and
// once on the OpenGL renderer at 1x: the same VRAM, within the allowance
// each row gives with its reason (the inherent differences are listed in
// gl_scene_test.cpp).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "gpu/gpu.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "render/opengl/gpu_gl_renderer.h"
#include "tests/gpu/golden_scenes.h"
#include "tests/gpu/gpu_fixture.h"
#include "tests/render/opengl/gl_scene_fixture_compare.h"

namespace {

class GlGolden : public GpuTest {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY") || SDL_Init(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window_ = SDL_CreateWindow("quorvalen golden test", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  }
  static void TearDownTestSuite() {
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (SDL_WasInit(0)) SDL_Quit();
  }
  void SetUp() override {
    if (!window_) GTEST_SKIP() << "no display";
    GpuTest::SetUp();
  }
  void TearDown() override {
    gl_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    g_gpu_services.gl_backend = nullptr;
    GpuTest::TearDown();
  }
  // VRAM after draw() on the software rasteriser, then on the OpenGL
  // renderer (each from a freshly initialised GPU).
  void run(void (*draw)(), std::vector<uint16_t> &sw, std::vector<uint16_t> &gl) {
    gr_set_backend(GPU_BACKEND_SOFTWARE);
    gpu_init();
    draw();
    sw.assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    g_gpu_services.gl_backend = gl_backend_get;
    gr_set_backend(GPU_BACKEND_OPENGL);
    gpu_init();
    GL_BACKEND_SCALE_1();
    ::testing::internal::CaptureStdout();
    const int ok = gl_renderer_init_context(window_);
    const std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(ok, 1) << log;
    gl_renderer_flush_cpu_uploads();
    draw();
    gl_renderer_sync_cpu();
    gl.assign(gpu_get_vram(), gpu_get_vram() + 1024 * 512);
    gl_renderer_shutdown();
    gr_set_backend(GPU_BACKEND_SOFTWARE);
  }
  static void GL_BACKEND_SCALE_1() { gl_backend_get()->set_scale(1); }

  static inline SDL_Window *window_ = nullptr;
};

void send(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) gpu_write_gp0(w);
}
uint32_t xy(int x, int y) { return uint32_t(y & 0xFFFF) << 16 | uint32_t(x & 0xFFFF); }

// The display set-up of the guest programs' drawing helpers: dither on,
// drawing area 320 x 240, no mask bits.
void guest_display_init() {
  gpu_write_gp1(0x00000000);
  gpu_write_gp1(0x08000001);
  gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
  gpu_write_gp1(0x07000000 | 0x100u << 10 | 0x010u);
  gpu_write_gp1(0x05000000);
  send({0xE1000600, 0xE3000000, 0xE4000000 | 239u << 10 | 319u, 0xE5000000, 0xE6000000});
}

// The "forever" guest program's picture: red screen, blue block.
void guest_forever() {
  guest_display_init();
  send({0x020000FF, xy(0, 0), xy(320, 240)});
  send({0x02FF0000, xy(0, 0), xy(16, 8)});
}

struct V {
  int x, y;
  uint32_t rgb;
};
void quad_shaded(const V v[4]) {
  send({0x38000000 | v[0].rgb, xy(v[0].x, v[0].y)});
  for (int i = 1; i < 4; ++i) send({v[i].rgb, xy(v[i].x, v[i].y)});
}

// The built-in BIOS's boot picture: a shaded background, a ring of shaded
// quads, a tail and a horizon bar.
void guest_boot_logo() {
  static const int cos16[16] = {1024, 946, 724, 392, 0, -392, -724, -946, -1024, -946, -724, -392, 0, 392, 724, 946};
  static const uint32_t ring[16] = {0xF0C040, 0xF09040, 0xF06040, 0xE04060, 0xC04080, 0xA040A0, 0x8040C0, 0x6050E0,
                                    0x4070F0, 0x4090F0, 0x40B0E0, 0x40C0C0, 0x40D0A0, 0x60D080, 0x90D060, 0xC0C050};
  auto rx = [&](int k, int r) { return 160 + (r * cos16[k & 15]) / 1024; };
  auto ry = [&](int k, int r) { return 100 + (r * cos16[(k + 12) & 15]) / 1024; };
  auto dark = [](uint32_t c) { return (c >> 2) & 0x3F3F3F; };
  guest_display_init();
  send({0x02000000, xy(0, 0), xy(320, 240)});
  const V background[4] = {{0, 0, 0x401808}, {320, 0, 0x401808}, {0, 240, 0x080000}, {320, 240, 0x080000}};
  quad_shaded(background);
  for (int k = 0; k < 16; ++k) {
    const int n = (k + 1) & 15;
    const V q[4] = {{rx(k, 60), ry(k, 60), ring[k]},
                    {rx(n, 60), ry(n, 60), ring[n]},
                    {rx(k, 40), ry(k, 40), dark(ring[k])},
                    {rx(n, 40), ry(n, 40), dark(ring[n])}};
    quad_shaded(q);
  }
  const V tail[4] = {{182, 134, 0x303030}, {194, 122, 0x606060}, {230, 182, 0xF0F0F0}, {242, 170, 0xC0C0C0}};
  quad_shaded(tail);
  const V horizon[4] = {{60, 188, 0}, {260, 188, 0}, {60, 192, 0xF0A040}, {260, 192, 0xF0A040}};
  quad_shaded(horizon);
}

struct Row {
  const char *name;
  void (*draw)();
  VramAllowance allow;
  const char *why;
};

const Row kRows[] = {
    {"golden shading", golden_scene_shading, {2, 110},
     "edge pixels of triangles with edges flatter than 45 degrees; Gouraud shading between pure colours two steps "
     "apart where the rasteriser truncates both along the edge and across the span"},
    {"golden textures", golden_scene_textures, {1, 3000},
     "texture coordinates of sloped textured triangles (integer edge positions against the sample point) and their "
     "edge pixels; modulation by 8-bit colours within one step"},
    {"golden vram_ops", golden_scene_vram_ops, {0, 134},
     "the copy of a block wrapped at column 1024: the rasteriser wraps the source, the surfaces cut copies at the "
     "VRAM edge"},
    {"golden filtered", golden_scene_filtered, {1, 130},
     "bilinear weights in float against 8-bit fixed point within one step; edge pixels as above"},
    {"guest forever", guest_forever, {0, 0}, ""},
    {"guest boot logo", guest_boot_logo, {2, 180},
     "the program dithers its shaded quads (one step beside the interpolation's one); edge pixels as above"},
};

TEST_F(GlGolden, ScenesAndGuestPicturesMatchTheSoftwareRasteriser) {
  for (const Row &r : kRows) {
    std::vector<uint16_t> sw, gl;
    run(r.draw, sw, gl);
    if (HasFatalFailure()) return;
    const VramComparison c = compare_vram(gl, sw, r.allow.channel_tolerance);
    EXPECT_LE(c.differing, r.allow.pixels_allowed) << r.name << ":" << c.first;
  }
}
}  // namespace
