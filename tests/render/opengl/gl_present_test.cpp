// Presentation on a real context, read back through present shots (the
// window's pixels just before the swap, as PNG files): bursts and their
// geometry, the skip of unchanged presents and its counters, the held frame
// with its bars, CPU images and blank frames in the present ring, the
// native-wide present through a surface of the test's own, the on-screen
// layers, and the 24-bit display phase.
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_state.h"
#include "render/opengl/coherence/gl_coherence.h"
#include "render/opengl/fg/gl_fg.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/present_thread/gl_present_thread.h"
#include "render/opengl/render_thread/render_thread.h"
#include "render/opengl/wide/gl_wide.h"
#include "tests/render/opengl/gl_display_fixture.h"
#include "tests/render/opengl/gl_shot_fixture.h"

using qv::gpu::GpuRegisters;
using qv::gpu::s_gpu;

namespace gl_present_test {

using namespace gl_shots;

// The host's side of the hooks, as the test drives it.
int g_vsync_owns = 0;
const uint32_t *g_osd_pixels = nullptr;
int g_osd_w = 0, g_osd_h = 0;

int g_snapshots = 0;
int32_t ws_snapshot() {
  ++g_snapshots;
  return 0;
}
int vsync_owns() { return g_vsync_owns; }
uint32_t g_host_frame = 0;
uint32_t host_frame() { return g_host_frame; }
int osd_image(const uint32_t **px, int *w, int *h) {
  *px = g_osd_pixels;
  *w = g_osd_w;
  *h = g_osd_h;
  return g_osd_pixels != nullptr;
}

constexpr uint32_t kWhite = 0xF8F8F8;  // 0x7FFF on the surface (k x 8 / 255)
constexpr uint32_t kBlack = 0x000000;

class GlPresent : public GlDisplay {
 public:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }

 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    vram_.assign(1024 * 512, 0);
    GL_BACKEND.init(vram_.data());
    GlHostHooks hooks{};
    hooks.present_shot_take = shot_take;
    hooks.present_shot_done = shot_done;
    hooks.vsync_owns_cadence = vsync_owns;
    hooks.osd_image = osd_image;
    hooks.ws_gate_frame_snapshot = ws_snapshot;
    hooks.host_frame = host_frame;
    gl_renderer_set_host_hooks(&hooks);
    g_shot_request.clear();
    g_shot_results.clear();
    g_vsync_owns = 0;
    g_osd_pixels = nullptr;
    present_shot_reset();
    dir_ = std::filesystem::temp_directory_path() /
           ("qv_gl_present_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      gl_renderer_set_host_hooks(nullptr);
      unsetenv("PSX_PRESENT_SHOT_BURST");
      present_shot_reset();
      gl_renderer_set_display_aspect(4, 3);
      SDL_SetWindowSize(window_, kWindowW, kWindowH);
      std::filesystem::remove_all(dir_);
    }
    GlDisplay::TearDown();
    gl_draw.vram = nullptr;
  }
  void start_in(int w, int h) {
    SDL_SetWindowSize(window_, w, h);
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    std::string out;
    ASSERT_EQ(start(&out), 1) << out;
  }
  // A w x h display at (x, y) of one colour, on the surfaces.
  void fill_display(int x, int y, int w, int h, uint16_t colour) {
    std::vector<uint16_t> words(size_t(w) * h, colour);
    GL_BACKEND.vram_transfer_in(x, y, w, h, words.data());
    gl_renderer_flush_cpu_uploads();
  }
  // Runs present with a single shot requested; the window as it was
  // swapped.
  template <typename Present>
  Shot shot_of(Present present, const char *name = "shot.png") {
    g_shot_request = (dir_ / name).string();
    const size_t before = g_shot_results.size();
    present();
    EXPECT_EQ(g_shot_results.size(), before + 1);
    EXPECT_EQ(g_shot_results.empty() ? 0 : g_shot_results.back(), 1);
    return load_png(dir_ / name);
  }
  // Frame i of a burst of real frames: its file carries frame generation's
  // flip count, which runs on across the process.
  std::filesystem::path burst_frame(const char *burst, int i) const {
    return dir_ / (std::string(burst) + "_0" + std::to_string(i) + "_r_f" + std::to_string(fg_flip_count()) + ".png");
  }
  GlPresEntry last_entry() {
    GlPresEntry e{};
    EXPECT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &e), 1);
    return e;
  }

  std::vector<uint16_t> vram_;
  std::filesystem::path dir_;
};

TEST_F(GlPresent, ABurstOfFourWritesFourFramesWithThePictureInItsRectangle) {
  set_env("PSX_PRESENT_SHOT_BURST", "4");
  start_in(1920, 1080);
  fill_display(0, 0, 320, 240, 0x7FFF);
  g_shot_request = (dir_ / "a").string();
  gl_renderer_invalidate_present();
  for (int i = 0; i < 4; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  ASSERT_EQ(g_shot_results, std::vector<int>{1});
  for (int i = 0; i < 4; ++i) {
    const std::filesystem::path path = burst_frame("a", i);
    const Shot s = load_png(path);
    ASSERT_EQ(s.w, 1920) << path;
    ASSERT_EQ(s.h, 1080) << path;
    // 4:3 in 1920 x 1080 is the rectangle (240, 0, 1440, 1080).
    EXPECT_EQ(s.at(239, 540), kBlack) << path;
    EXPECT_EQ(s.at(240, 540), kWhite) << path;
    EXPECT_EQ(s.at(1679, 540), kWhite) << path;
    EXPECT_EQ(s.at(1680, 540), kBlack) << path;
    EXPECT_EQ(s.at(960, 0), kWhite) << path;
    EXPECT_EQ(s.at(960, 1079), kWhite) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(burst_frame("a", 4)));

  // A window resized in the middle of a burst ends it: the frames taken are
  // written and the burst reported failed.
  g_shot_request = (dir_ / "b").string();
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  SDL_SetWindowSize(window_, 640, 480);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  EXPECT_EQ(g_shot_results, (std::vector<int>{1, 0}));
  EXPECT_EQ(load_png(burst_frame("b", 1)).w, 1920);
  EXPECT_FALSE(std::filesystem::exists(burst_frame("b", 2)));
}

// A burst whose frames would hold more memory than its bound is cut to the
// frames that fit, says so, and reports the burst failed.
TEST_F(GlPresent, ABurstPastItsMemoryBoundIsCutAndSaysSo) {
  set_env("PSX_PRESENT_SHOT_BURST", "8");
  present_shot_set_burst_bytes(size_t(1) << 20);  // four 320x240 frames of 230,400 bytes
  start_in(320, 240);
  fill_display(0, 0, 320, 240, 0x7FFF);
  g_shot_request = (dir_ / "c").string();
  gl_renderer_invalidate_present();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 4; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  const std::string log = testing::internal::GetCapturedStdout();
  present_shot_set_burst_bytes(0);
  EXPECT_THAT(log, testing::HasSubstr("quorvalen: present shot burst cut to 4 of 8 frames: 8 frames of 320x240 "
                                      "would hold more than 1 MiB\n"));
  ASSERT_EQ(g_shot_results, std::vector<int>{0});
  for (int i = 0; i < 4; ++i) {
    const Shot s = load_png(burst_frame("c", i));
    ASSERT_EQ(s.w, 320) << i;
    EXPECT_EQ(s.at(160, 120), kWhite) << i;
  }
  EXPECT_FALSE(std::filesystem::exists(burst_frame("c", 4)));
}

// A shot whose write fails leaves the file that was there before, whole,
// and no temporary beside it. The write is made to fail by a file-size
// limit far below a PNG of the window.
TEST_F(GlPresent, AFailedShotWriteTearsNothing) {
  start_in(320, 240);
  fill_display(0, 0, 320, 240, 0x7FFF);
  const std::filesystem::path path = dir_ / "kept.png";
  gl_renderer_invalidate_present();
  const Shot first = shot_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); }, "kept.png");
  ASSERT_EQ(first.w, 320);
  const uintmax_t size = std::filesystem::file_size(path);

  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  g_shot_request = path.string();
  gl_renderer_invalidate_present();
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(g_shot_results.back(), 0) << "the failed write is reported";
  EXPECT_EQ(std::filesystem::file_size(path), size) << "the earlier shot is whole";
  EXPECT_EQ(load_png(path).at(160, 120), kWhite);
  int files = 0;
  for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1) << "no temporary is left";
}

// Every present off the render thread takes the widescreen gate's frame
// snapshot through the host (the figures of the frame just ended are
// published and the counters start again).
TEST_F(GlPresent, APresentTakesTheWidescreenGatesFrameSnapshot) {
  start_in(640, 480);
  fill_display(0, 0, 320, 240, 0x7FFF);
  const int before = g_snapshots;
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  EXPECT_EQ(g_snapshots, before + 1);
}

TEST_F(GlPresent, UnchangedPresentsAreSkippedAndCounted) {
  start_in(640, 480);
  fill_display(0, 0, 320, 240, 0x7FFF);
  gl_renderer_present_probe_reset();
  const uint64_t entries = gl_renderer_pres_total();
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  uint64_t skips = 9, swaps = 9, marks = 9;
  int forced = 9;
  gl_renderer_present_probe_take(&skips, &swaps, &marks, &forced);
  EXPECT_EQ(skips, 1u);
  EXPECT_EQ(swaps, 1u);
  EXPECT_EQ(forced, 0);
  EXPECT_EQ(gl_renderer_pres_total(), entries + 1) << "a skipped present records nothing";

  struct Step {
    const char *what;
    void (*change)();
    uint64_t skips, swaps;
  };
  const Step kSteps[] = {
      {"a change outside the rectangle", [] { GL_BACKEND.vram_write(600, 300, 0x1234); }, 1, 0},
      {"a change inside it", [] { GL_BACKEND.vram_write(10, 10, 0x1234); }, 0, 1},
      {"vsync owning the cadence", [] { g_vsync_owns = 1; }, 0, 1},
      {"vsync no longer owning it", [] { g_vsync_owns = 0; }, 1, 0},
      {"a resized window", [] { SDL_SetWindowSize(window_, 800, 600); }, 0, 1},
      {"the same size again", [] {}, 1, 0},
  };
  for (const Step &s : kSteps) {
    s.change();
    gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    gl_renderer_present_probe_take(&skips, &swaps, nullptr, nullptr);
    EXPECT_EQ(skips, s.skips) << s.what;
    EXPECT_EQ(swaps, s.swaps) << s.what;
  }

  // After an invalidation the next 8 presents draw, changed or not.
  gl_renderer_invalidate_present();
  gl_renderer_present_probe_take(nullptr, nullptr, nullptr, &forced);
  EXPECT_EQ(forced, 8);
  for (int i = 0; i < 3; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  gl_renderer_present_probe_take(&skips, &swaps, nullptr, &forced);
  EXPECT_EQ(skips, 0u);
  EXPECT_EQ(swaps, 3u);
  EXPECT_EQ(forced, 5);

  // The dirty test clamps a rectangle at the VRAM edge.
  gl_renderer_present_vram(1000, 0, 64, 16, 0, 0);
  EXPECT_EQ(gl_renderer_present_rect_dirty(1000, 0, 64, 16), 0);
  GL_BACKEND.vram_write(1020, 5, 0x0001);
  gl_renderer_flush_cpu_uploads();
  EXPECT_EQ(gl_renderer_present_rect_dirty(1000, 0, 64, 16), 1);
  EXPECT_EQ(gl_renderer_present_rect_dirty(1000, 0, 0, 16), 0);
}

TEST_F(GlPresent, TheProbeRecordsPixelsAndTheScaleReportTheSurfaces) {
  set_env("PSX_GL_PRESENT_PROBE", "1");
  gl_renderer_set_accurate_blending(0);  // fills in 5-bit colours as k / 31: white is 255
  start_in(640, 480);
  GL_BACKEND.fill_rect(0, 0, 320, 240, 0x7FFF);
  gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
  const GlPresEntry e = last_entry();
  EXPECT_EQ(e.src_valid, 1);
  EXPECT_EQ(std::vector<int>({e.src_r, e.src_g, e.src_b}), std::vector<int>({255, 255, 255}));
  EXPECT_EQ(std::vector<int>({e.win_r, e.win_g, e.win_b}), std::vector<int>({255, 255, 255}));
  EXPECT_EQ(e.gl_error, 0);
  gl_renderer_present_blank();
  EXPECT_EQ(last_entry().src_valid, 0) << "only a VRAM present probes its source";
  gl_renderer_set_accurate_blending(1);
  unsetenv("PSX_GL_PRESENT_PROBE");
  psx_switch_cache_reset();

  GlScaleInfo info{};
  ASSERT_EQ(gl_renderer_scale_info(&info), 1);
  EXPECT_EQ(info.output_scale, 1);
  EXPECT_EQ(info.fbo_w, 1024);
  EXPECT_EQ(info.fbo_h, 512);
  EXPECT_EQ(info.window_w, 640);
  EXPECT_EQ(info.window_h, 480);
  EXPECT_EQ(info.windowed, 0);
  EXPECT_EQ(info.hires_window_tiles, 0);
}

// Every entry of the present ring carries the host frame counter at its
// present.
TEST_F(GlPresent, EveryPresentRecordsTheHostFrame) {
  start_in(640, 480);
  fill_display(0, 0, 320, 240, 0x7FFF);
  struct Step {
    uint32_t frame;
    int kind;
  };
  const Step kSteps[] = {{41, kPresVram}, {42, kPresBlank}, {0x80000001u, kPresVram}};
  for (const Step &s : kSteps) {
    g_host_frame = s.frame;
    gl_renderer_invalidate_present();
    if (s.kind == kPresBlank)
      gl_renderer_present_blank();
    else
      gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
    const GlPresEntry e = last_entry();
    EXPECT_EQ(e.kind, s.kind) << s.frame;
    EXPECT_EQ(e.frame, s.frame);
  }
  g_host_frame = 0;
}

TEST_F(GlPresent, AHeldNativePictureShowsWithBarsAndThenRepeatsTheWindow) {
  start_in(1920, 1080);
  fill_display(0, 0, 320, 240, 0x7FFF);
  EXPECT_EQ(gl_renderer_present_hold_last(), 0) << "nothing held yet";
  hold_capture_native_fbo(gl_renderer.obj.hr_fbo, 0, 0, 320, 240, 1, 0);
  int held = 0;
  const Shot first = shot_of([&] { held = gl_renderer_present_hold_last(); }, "held.png");
  EXPECT_EQ(held, 1);
  ASSERT_EQ(first.w, 1920);
  EXPECT_EQ(first.at(239, 540), kBlack);
  EXPECT_EQ(first.at(240, 540), kWhite);
  EXPECT_EQ(first.at(1679, 540), kWhite);
  EXPECT_EQ(first.at(1680, 540), kBlack);
  EXPECT_EQ(glhold.kind, int(kHoldWindow)) << "later held presents repeat the window";
  const Shot again = shot_of([] { gl_renderer_present_hold_last(); }, "again.png");
  EXPECT_EQ(again.rgb, first.rgb);

  // An invalidation forgets the held picture.
  gl_renderer_invalidate_present();
  EXPECT_EQ(gl_renderer_present_hold_last(), 0);
}

TEST_F(GlPresent, CpuImagesAndBlankFramesReachTheWindowAndTheRing) {
  start_in(1280, 960);
  // 320 x 128 lines keep a 240-line screen's proportion: 512 lines at y = 224.
  const std::vector<uint32_t> red(320 * 240, 0xFFFF0000u);
  const Shot s = shot_of([&] { gl_renderer_present(red.data(), 320, 128, 0, 0, 0); });
  GlPresEntry e = last_entry();
  EXPECT_EQ(e.kind, kPresCpu);
  EXPECT_EQ(std::vector<int>({e.src_x, e.src_y, e.src_w, e.src_h}), std::vector<int>({0, 0, 320, 128}));
  EXPECT_EQ(std::vector<int>({e.dst_x, e.dst_y, e.dst_w, e.dst_h}), std::vector<int>({0, 224, 1280, 512}));
  EXPECT_EQ(s.at(640, 223), kBlack);
  EXPECT_EQ(s.at(640, 224), 0xFF0000u);
  EXPECT_EQ(s.at(640, 735), 0xFF0000u);
  EXPECT_EQ(s.at(640, 736), kBlack);

  // Cropped to 256 of 320 columns: 80 % as wide, from the left.
  gl_renderer_present(red.data(), 320, 240, 0, 0, 256);
  e = last_entry();
  EXPECT_EQ(std::vector<int>({e.dst_x, e.dst_y, e.dst_w, e.dst_h}), std::vector<int>({0, 0, 1024, 960}));

  // Chroma smoothing counts only 24-bit pictures.
  gl_renderer_set_fmv_chroma_smoothing(1);
  const uint64_t chroma = gl_renderer_fmv_chroma_frames();
  gl_renderer_note_present_depth24(0);
  gl_renderer_present(red.data(), 320, 240, 1, 0, 0);
  EXPECT_EQ(gl_renderer_fmv_chroma_frames(), chroma);
  gl_renderer_note_present_depth24(1);
  gl_renderer_present(red.data(), 320, 240, 1, 0, 0);
  EXPECT_EQ(gl_renderer_fmv_chroma_frames(), chroma + 1);
  gl_renderer_note_present_depth24(0);
  gl_renderer_set_fmv_chroma_smoothing(0);

  const Shot blank = shot_of([] { gl_renderer_present_blank(); });
  e = last_entry();
  EXPECT_EQ(e.kind, kPresBlank);
  EXPECT_EQ(std::vector<int>({e.src_x, e.src_y, e.src_w, e.src_h}), std::vector<int>({0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>({e.dst_x, e.dst_y, e.dst_w, e.dst_h}), std::vector<int>({0, 0, 1280, 960}));
  EXPECT_EQ(blank.at(640, 480), kBlack);
}

TEST_F(GlPresent, WidePresentsNeedASurfaceAndSkipUnchangedRows) {
  start_in(640, 480);
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 0) << "no surface for the base";
  // A surface of the test's own in slot 0: 400 columns for a 320-wide
  // display with 40 on each side.
  GLuint tex = 0, fbo = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 400, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  ASSERT_EQ(make_fbo(&fbo, tex, 0), 1);
  gl_wide.w = 400;
  gl_wide.off = 40;
  gl_wide.fbo[0] = fbo;
  gl_wide.tex[0] = tex;
  gl_wide.base[0] = 0;
  gl_wide.as[0] = 1;

  gl_renderer_present_probe_reset();
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
  uint64_t skips = 0, swaps = 0;
  gl_renderer_present_probe_take(&skips, &swaps, nullptr, nullptr);
  EXPECT_EQ(skips, 1u);
  EXPECT_EQ(swaps, 1u);
  GlPresEntry e = last_entry();
  EXPECT_EQ(e.kind, kPresWide);
  EXPECT_EQ(e.src_w, 400);
  // A change anywhere in the displayed rows draws again, even outside the
  // display's columns.
  GL_BACKEND.vram_write(900, 100, 0x1234);
  EXPECT_EQ(gl_renderer_present_wide_fbo(0, 0, 240, 0), 1);
  gl_renderer_present_probe_take(&skips, &swaps, nullptr, nullptr);
  EXPECT_EQ(skips, 0u);
  EXPECT_EQ(swaps, 1u);
  EXPECT_EQ(gl_renderer_present_wide_fbo(4, 0, 240, 0), 0) << "another base has no surface";

  wide_reset_state();
  p_glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
}

TEST_F(GlPresent, OnScreenTextIsDrawnAtWholeMultiplesFromTheCorner) {
  const std::vector<uint32_t> text(4 * 2, 0xFFFF0000u);
  g_osd_pixels = text.data();
  g_osd_w = 4;
  g_osd_h = 2;
  // 1080 rows: twice its size, 16 pixels from the top-left corner.
  start_in(1920, 1080);
  Shot s = shot_of([] { gl_renderer_present_blank(); });
  EXPECT_EQ(s.at(15, 16), kBlack);
  EXPECT_EQ(s.at(16, 16), 0xFF0000u);
  EXPECT_EQ(s.at(23, 19), 0xFF0000u);
  EXPECT_EQ(s.at(24, 16), kBlack);
  EXPECT_EQ(s.at(16, 20), kBlack);
  // 400 rows: its own size, 8 pixels from it.
  SDL_SetWindowSize(window_, 640, 400);
  s = shot_of([] { gl_renderer_present_blank(); });
  ASSERT_EQ(s.h, 400);
  EXPECT_EQ(s.at(8, 8), 0xFF0000u);
  EXPECT_EQ(s.at(11, 9), 0xFF0000u);
  EXPECT_EQ(s.at(12, 8), kBlack);
  EXPECT_EQ(s.at(8, 10), kBlack);
}

// The GPU's display registers as GP1(05h) to GP1(08h) leave them: 320 x 240
// at (0, 0), in 24-bit colour or not.
void display_mode(bool depth24) {
  s_gpu.display_area_x = s_gpu.display_area_y = 0;
  s_gpu.h_display_x1 = 0x260;
  s_gpu.h_display_x2 = 0xC60;
  s_gpu.v_display_y1 = 0x10;
  s_gpu.v_display_y2 = 0x100;
  s_gpu.hres1 = 1;
  s_gpu.hres2 = s_gpu.vres = s_gpu.video_mode = 0;
  s_gpu.display_depth = depth24 ? 1 : 0;
}

uint16_t surface_word(int x, int y) {
  uint16_t w = 0xDEAD;
  EXPECT_EQ(gl_renderer_fbo_peek(x, y, 1, 1, &w), 1);
  return w;
}

TEST_F(GlPresent, TheTwentyFourBitPhaseLeavesVideoFramesOutAndClearsTheirBandAfter) {
  const GpuRegisters kept = s_gpu;
  display_mode(false);
  start_in(640, 480);
  gl_renderer_flush_cpu_uploads();
  // A texture uploaded just before the movie, still queued when it starts.
  const std::vector<uint16_t> texture(32 * 32, 0x3333);
  GL_BACKEND.vram_transfer_in(700, 0, 32, 32, texture.data());
  ASSERT_GT(gl_coherence.up.n, 0);

  display_mode(true);
  const std::vector<uint16_t> frame(480 * 240, 0x1234);
  GL_BACKEND.vram_transfer_in(0, 0, 480, 240, frame.data());
  EXPECT_EQ(gl_coherence.depth24_skip_up, 1);
  EXPECT_EQ(gl_coherence.up.n, 0) << "the video frame is not queued";
  EXPECT_EQ(gl_coherence.d24_skip_fb.valid, 1);
  EXPECT_EQ(std::vector<int>({gl_coherence.d24_skip_fb.x1, gl_coherence.d24_skip_fb.y1, gl_coherence.d24_skip_fb.x2, gl_coherence.d24_skip_fb.y2}),
            std::vector<int>({0, 0, 479, 239}));
  const std::vector<uint16_t> small(480 * 16, 0x2222);
  GL_BACKEND.vram_transfer_in(0, 300, 480, 16, small.data());
  EXPECT_EQ(gl_coherence.up.n, 1) << "a transfer outside the band goes up as usual";
  EXPECT_EQ(vram_[0], 0x1234) << "the CPU copy holds the frame";

  // Leaving the phase clears the band on the surfaces and, at the next
  // read-back, in the CPU copy; presentation starts over.
  display_mode(false);
  EXPECT_EQ(GL_BACKEND.vram_read(5, 5), 0);
  EXPECT_EQ(gl_coherence.depth24_skip_up, 0);
  EXPECT_EQ(gl_coherence.d24_skip_fb.valid, 0);
  EXPECT_EQ(vram_[size_t(239) * 1024 + 479], 0);
  EXPECT_EQ(surface_word(479, 239), 0);
  EXPECT_EQ(surface_word(0, 300), 0x2222);
  EXPECT_EQ(surface_word(700, 0), 0x3333) << "what was queued before the phase reached the surfaces";
  int forced = 0;
  gl_renderer_present_probe_take(nullptr, nullptr, nullptr, &forced);
  EXPECT_EQ(forced, 8);

  // A whole-VRAM transfer during the phase goes up, leaving only the band
  // it shows recorded.
  display_mode(true);
  GL_BACKEND.vram_transfer_in(0, 0, 480, 240, frame.data());
  const std::vector<uint16_t> all(1024 * 512, 0x0421);
  GL_BACKEND.vram_transfer_in(0, 0, 1024, 512, all.data());
  EXPECT_EQ(gl_coherence.up.n, 1);
  EXPECT_EQ(std::vector<int>({gl_coherence.d24_skip_fb.x1, gl_coherence.d24_skip_fb.y1, gl_coherence.d24_skip_fb.x2, gl_coherence.d24_skip_fb.y2}),
            std::vector<int>({0, 0, 479, 239}));
  display_mode(false);
  GL_BACKEND.vram_read(0, 0);
  static_cast<GpuRegisters &>(s_gpu) = kept;
}

}  // namespace

namespace gl_present_test {

// The same picture, with on-screen text, presented once straight from this
// thread and once recorded for the render thread, which draws it into a
// present slot and hands it to the present thread for the swap.
TEST_F(GlPresent, APictureThroughTheRenderAndPresentThreadsIsWhatADirectSwapShows) {
  const std::vector<uint32_t> text(4 * 2, 0xFF00FF00u);
  g_osd_pixels = text.data();
  g_osd_w = 4;
  g_osd_h = 2;
  start_in(640, 480);
  struct Quadrant {
    int x, y;
    uint16_t word;
    uint32_t rgb;
  };
  const Quadrant kQuadrants[] = {
      {0, 0, 0x001F, 0xF80000}, {160, 0, 0x03E0, 0x00F800}, {0, 120, 0x7C00, 0x0000F8}, {160, 120, 0x7FFF, kWhite}};
  for (const Quadrant &q : kQuadrants) fill_display(q.x, q.y, 160, 120, q.word);
  const Shot direct = shot_of([] { gl_renderer_present_vram(0, 0, 320, 240, 0, 0); }, "direct.png");

  dispatch_to_opengl();
  gl_renderer_set_present_thread(1, 3);
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, ::testing::HasSubstr("quorvalen: present thread on (3 slots)\n"));
  ASSERT_EQ(gl_renderer_present_thread_active(), 1);
  // What was presented is forgotten, so the same picture is drawn again; the
  // frame boundary gives the context back to the render thread.
  gl_renderer_invalidate_present();
  gl_renderer_render_thread_frame_boundary();
  ASSERT_EQ(rt_held(), 0);
  // The render thread's present records the host frame it was recorded in,
  // not the one current when it is drawn.
  const Shot threaded = shot_of(
      [] {
        g_host_frame = 77;
        gl_renderer_present_vram(0, 0, 320, 240, 0, 0);
        g_host_frame = 78;
        gl_renderer_render_thread_frame_boundary();
        rt_drain();
      },
      "threaded.png");
  RenderThreadStats st{};
  rt_get_stats(&st);
  EXPECT_EQ(st.acquisitions, 1u) << "only the invalidation took the context";
  EXPECT_EQ(last_entry().frame, 77u);
  g_host_frame = 0;
  gl_renderer_render_thread_stop();
  dispatch_to_software();
  gl_renderer_set_present_thread(0, 3);

  ASSERT_EQ(threaded.w, 640);
  ASSERT_EQ(threaded.h, 480);
  struct Point {
    const char *what;
    int x, y;
    uint32_t rgb;
  };
  const Point kPoints[] = {
      {"red quadrant", 160, 120, 0xF80000},   {"green quadrant", 480, 120, 0x00F800},
      {"blue quadrant", 160, 360, 0x0000F8},  {"white quadrant", 480, 360, kWhite},
      {"message text", 8, 8, 0x00FF00},       {"message text's last pixel", 11, 9, 0x00FF00},
      {"beside the text", 12, 8, 0xF80000},   {"bottom-right corner", 639, 479, kWhite},
  };
  for (const Point &p : kPoints) {
    EXPECT_EQ(direct.at(p.x, p.y), p.rgb) << p.what << " (direct)";
    EXPECT_EQ(threaded.at(p.x, p.y), p.rgb) << p.what << " (threads)";
  }
  for (int y = 0; y < 480; y += 7)
    for (int x = 0; x < 640; x += 7) ASSERT_EQ(threaded.at(x, y), direct.at(x, y)) << x << "," << y;
  char json[512];
  const int n = gl_renderer_present_thread_json(json, sizeof json);
  EXPECT_THAT(std::string(json, size_t(n)), ::testing::HasSubstr("\"submits\":1,\"presents\":1,"));
}

}  // namespace
