// The Vulkan renderer's four presents in a window on the test's display
// (Xvfb, lavapipe) with the validation layer on: each picture where its fit
// puts it, read back through the X server as the window holds it; the blit
// that stands in when the present pass cannot be built; overlays over every
// frame; a new swapchain after the window is resized; one statistics record
// per present. Any validation message fails the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu_backend.h"
#include "render/vulkan/vk_backend.h"
#include "render/vulkan/vk_internal.h"
#include "tests/render/vulkan/vk_validation.h"

namespace vk_present_test {
using namespace qv::vk;
using testing::HasSubstr;

// Window colours as 0xRRGGBB. A 5-bit channel at its maximum shows as 31 << 3 = 0xF8, not 0xFF, so
// the checks can compare exactly.
constexpr uint32_t kBlack = 0x000000, kRed = 0xF80000, kGreen = 0x00F800, kBlue = 0x0000F8, kWhite = 0xF8F8F8;
// The same colours as VRAM words, with red in the lowest five bits and blue in the highest: the
// opposite order to the window's.
constexpr uint16_t kRed15 = 0x001F, kGreen15 = 0x03E0, kBlue15 = 0x7C00, kWhite15 = 0x7FFF;

// A named pixel of the window and the colour it must show.
struct Pixel {
  const char *name;
  int x, y;
  uint32_t rgb;
};

// The window and the X connection are opened once and shared by the whole suite, while the
// renderer is started and shut down around each test. A test draws through VK_BACKEND, presents,
// and compares window pixels by way of present_until().
class VkPresent : public ::testing::Test {
 public:
  // Each early return leaves window_ or dpy_ null. SetUp() looks at those to choose between
  // failing and skipping, so nothing is reported from here.
  static void SetUpTestSuite() {
    if (!vktest::Validation::layer_installed() || !std::getenv("DISPLAY")) return;
    validation_ = std::make_unique<vktest::Validation>("present");
    validation_->apply_here();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
    window_ = SDL_CreateWindow("quorvalen vulkan present test", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
    // A connection of the test's own, apart from SDL's, through which grab() reads the window
    // back.
    dpy_ = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (dpy_) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // Also covers the case where SDL started but the window could not be created.
    if (SDL_WasInit(0)) SDL_Quit();
    validation_.reset();
  }

 protected:
  void SetUp() override {
    if (!vktest::Validation::layer_installed()) GTEST_FAIL() << "the Khronos validation layer is not installed";
    if (!window_ || !dpy_) GTEST_SKIP() << "no display";
    // The window outlives each test, and an earlier one may have left it at another size.
    set_window_size(640, 480);
    vram_.assign(1024 * 512, 0);
    // Cleared before start(), so that messages from creating the context count against this test.
    validation_->clear();
    ASSERT_EQ(start(), 1) << log_;
  }
  // This runs after a failed or skipped SetUp() too, which is why validation_ may be null here.
  // The hooks and the aspect are put back because the next test would inherit them. The messages
  // are read after the shutdown so that those caused by destroying objects are included.
  void TearDown() override {
    vk_renderer_shutdown();
    vk_renderer_set_host_hooks(nullptr);
    vk_renderer_set_display_aspect(4, 3);
    if (validation_) {
      EXPECT_EQ(validation_->messages(), "") << "validation messages";
    }
  }
  // Gives the backend its VRAM, scale and present mode before the context is created, and keeps
  // what the creation printed in log_ for failure messages. Returns 1 on success. A test that
  // calls it again shuts the renderer down first.
  int start() {
    VK_BACKEND.init(vram_.data());
    VK_BACKEND.set_scale(1);
    vk_renderer_set_present_mode(0);
    ::testing::internal::CaptureStdout();
    const int ok = vk_renderer_init_context(window_);
    log_ = ::testing::internal::GetCapturedStdout();
    return ok;
  }
  // Resizing is asynchronous, so this polls the X server until it reports the new size, for up to
  // 100 rounds of 10 ms. Running out of time is not reported here; the caller's pixel or extent
  // checks show it.
  static void set_window_size(int w, int h) {
    SDL_SetWindowSize(window_, w, h);
    for (int i = 0; i < 100; ++i) {
      SDL_PumpEvents();
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy_, xwindow(), &a) && a.width == w && a.height == h) return;
      ::usleep(10000);
    }
  }
  static Window xwindow() {
    SDL_SysWMinfo info;
    // SDL reads the version field to learn which layout of the struct the caller was built with,
    // so it has to be filled in before the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) return None;
    return info.info.x11.window;
  }
  // The window as the X server holds it.
  bool grab() {
    // Sends what is pending on this connection and waits until the server has handled it.
    XSync(dpy_, False);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, xwindow(), &a) || a.width < 1 || a.height < 1) return false;
    XImage *img = XGetImage(dpy_, xwindow(), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!img) return false;
    // The size is stored only once an image has been read, so w_ and h_ describe px_ even after a
    // failed grab.
    w_ = a.width;
    h_ = a.height;
    px_.resize(size_t(w_) * size_t(h_));
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) px_[size_t(y) * size_t(w_) + size_t(x)] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFFu;
    // Frees the pixel data along with the XImage; px_ already holds a copy.
    XDestroyImage(img);
    return true;
  }
  // Has no bounds check of its own: wrong() tests the position against w_ and h_ before calling
  // it.
  uint32_t at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
  // Lists each pixel that differs from its wanted colour; an empty string means that all match. A
  // pixel outside the grabbed window counts as wrong and is printed as 000000.
  std::string wrong(const std::vector<Pixel> &pixels) const {
    std::string out;
    char line[160];
    for (const Pixel &p : pixels)
      if (p.x >= w_ || p.y >= h_ || at(p.x, p.y) != p.rgb) {
        std::snprintf(line, sizeof line, "%s (%d, %d): %06X, want %06X; ", p.name, p.x, p.y,
                      p.x < w_ && p.y < h_ ? at(p.x, p.y) : 0u, p.rgb);
        out += line;
      }
    return out;
  }
  // Presents until the window shows every named pixel (the X server takes
  // the image a moment after the present); the mismatches otherwise.
  std::string present_until(const std::function<void()> &present, const std::vector<Pixel> &pixels) {
    // Stays as the result if no grab succeeds within the five seconds.
    std::string last = "nothing read";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      // Called once per round, so the callback has to be repeatable and anything it counts may
      // rise by more than one.
      present();
      // The image must be finished on the GPU before the window is read.
      p_vkDeviceWaitIdle(g_vk_renderer.o.dev);
      if (grab()) {
        last = wrong(pixels);
        if (last.empty()) return "";
      }
      ::usleep(20000);
    }
    return last;
  }

  std::vector<uint16_t> vram_;
  // Output of the latest start().
  std::string log_;
  // Size of the window at the last successful grab, and the row length of px_.
  int w_ = 0, h_ = 0;
  std::vector<uint32_t> px_;
  static inline SDL_Window *window_ = nullptr;
  static inline Display *dpy_ = nullptr;
  static inline std::unique_ptr<vktest::Validation> validation_;
};

// VRAM (0, 0)-(319, 239): red left half, blue right half, a white bar along
// the top 8 lines.
void two_halves() {
  // Order matters: the white bar overlaps both halves and so comes last.
  VK_BACKEND.fill_rect(0, 0, 160, 240, kRed15);
  VK_BACKEND.fill_rect(160, 0, 160, 240, kBlue15);
  VK_BACKEND.draw_flat_rect(0, 0, 320, 8, kWhite15);
}

// The CPU picture of two_halves, 320 x 224.
std::vector<uint32_t> cpu_picture() {
  // Pixels are 0xAARRGGBB and opaque, with the same channel values as kWhite, kRed and kBlue, so
  // both kinds of picture can be checked against the same constants.
  std::vector<uint32_t> px(320 * 224);
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 320; ++x) px[size_t(y) * 320 + x] = y < 8 ? 0xFFF8F8F8u : x < 160 ? 0xFFF80000u : 0xFF0000F8u;
  return px;
}

TEST_F(VkPresent, EachPresentShowsItsPictureWhereItsFitPutsIt) {
  // Captured by reference in the rows below, so it has to outlive kCases.
  const std::vector<uint32_t> cpu = cpu_picture();
  struct Case {
    const char *what;
    // prepare runs once after the restart and may be null; present is repeated until the pixels
    // match.
    std::function<void()> prepare, present;
    std::vector<Pixel> pixels;
  };
  // The sample points follow from the fits. At 16:9 the picture covers rows 60 to 419, and its 8
  // white lines take 12 of them, so y 64 is white. The 224-line picture covers rows 16 to 463. The
  // 224 x 320 case reads the same 71680 pixels with a shorter row: window pixel (630, 470) is
  // column 220 of row 313, index 70332, which is column 252 of the original row 219 and therefore
  // blue.
  const std::vector<Case> kCases = {
      {"the VRAM area at 4:3 fills a 640 x 480 window", two_halves,
       [] { EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 1); },
       {{"top bar", 320, 4, kWhite}, {"left", 10, 240, kRed}, {"right", 630, 470, kBlue}, {"middle left", 318, 240, kRed},
        {"middle right", 322, 240, kBlue}}},
      {"the VRAM area at 16:9 is letterboxed", [] { two_halves(); vk_renderer_set_display_aspect(16, 9); },
       [] { EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 0), 1); },
       {{"bar above", 320, 30, kBlack}, {"picture top", 320, 64, kWhite}, {"left", 10, 240, kRed},
        {"right", 630, 400, kBlue}, {"bar below", 320, 450, kBlack}}},
      {"forced 4:3 ignores the display aspect", [] { two_halves(); vk_renderer_set_display_aspect(16, 9); },
       [] { EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 1, 1), 1); },
       {{"top left", 10, 20, kRed}, {"bottom right", 630, 470, kBlue}}},
      {"a CPU picture of 224 lines keeps its height, centred", nullptr,
       [&] { vk_renderer_present_cpu(cpu.data(), 320, 224, 0, 1); },
       {{"bar above", 320, 10, kBlack}, {"top bar", 320, 20, kWhite}, {"left", 10, 240, kRed},
        {"right", 630, 460, kBlue}, {"bar below", 320, 470, kBlack}}},
      {"a CPU picture of another size after the first", [&] { vk_renderer_present_cpu(cpu.data(), 320, 224, 0, 1); },
       [&] { vk_renderer_present_cpu(cpu.data(), 224, 320, 0, 1); },
       {{"top bar", 320, 4, kWhite}, {"left", 10, 240, kRed}, {"right", 630, 470, kBlue}}},
      {"black", two_halves, [] { vk_renderer_present_blank(); },
       {{"top left", 5, 5, kBlack}, {"middle", 320, 240, kBlack}, {"bottom right", 635, 475, kBlack}}},
      {"a widescreen surface shows its margins beside the 4:3 content",
       [] {
         // The surface is 426 wide with its content starting at 53. Fitted into 640 x 480 it
         // covers rows 60 to 419 at about 1.5 window pixels to one of its own.
         VK_BACKEND.wide_configure(426, 53);
         VK_BACKEND.wide_set_target(0);
         VK_BACKEND.draw_flat_rect(0, 0, 320, 240, kRed15);     // full width: fills the margins too
         VK_BACKEND.draw_flat_rect(-53, 100, 53, 40, kGreen15);  // left margin only
         // Window column 625 is surface column 416, content column 363, inside the 330 to 369
         // drawn here.
         VK_BACKEND.draw_flat_rect(330, 100, 40, 40, kBlue15);   // right margin only
       },
       [] { EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 1); },
       {{"bar above", 320, 30, kBlack}, {"left margin", 20, 100, kRed}, {"green in the left margin", 20, 240, kGreen},
        {"content", 320, 240, kRed}, {"blue in the right margin", 625, 240, kBlue}, {"right margin", 625, 380, kRed},
        {"bar below", 320, 450, kBlack}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Every row starts from a new context, empty VRAM and a 4:3 aspect, so no picture or setting
    // of the row before can satisfy its pixels.
    vk_renderer_shutdown();
    std::fill(vram_.begin(), vram_.end(), 0);
    vk_renderer_set_display_aspect(4, 3);
    ASSERT_EQ(start(), 1) << log_;
    if (c.prepare) c.prepare();
    EXPECT_EQ(present_until(c.present, c.pixels), "");
    EXPECT_THAT(log_, testing::Not(HasSubstr("present pass unavailable")));
  }
}

// A return of 0 tells the caller that no wide picture was presented. Configuring is not enough:
// the surface exists for a base only after wide_set_target() has named it, and asking for base 320
// does not find the one at 0.
TEST_F(VkPresent, AWideSurfaceThatDoesNotExistLeavesTheVramPicture) {
  EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0) << "widescreen off";
  VK_BACKEND.wide_configure(426, 53);
  EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0) << "no surface for base 0 yet";
  VK_BACKEND.wide_set_target(0);
  EXPECT_EQ(vk_renderer_present_wide(320, 0, 240, 0), 0) << "another base";
  EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 1);
  vk_renderer_shutdown();
  EXPECT_EQ(vk_renderer_present_vram(0, 0, 320, 240, 0, 1), 0) << "no context";
  EXPECT_EQ(vk_renderer_present_wide(0, 0, 240, 0), 0) << "no context";
}

// Every present blits when the present pass cannot be built: one log line,
// the same picture.
TEST_F(VkPresent, AFailedPresentPassFallsBackToTheBlit) {
  two_halves();
  // The entry point is a global pointer, so the real one is kept and put back before the first
  // assertion that can leave the test.
  const PFN_vkCreateRenderPass real = p_vkCreateRenderPass;
  p_vkCreateRenderPass = [](VkDevice, const VkRenderPassCreateInfo *, const VkAllocationCallbacks *,
                            VkRenderPass *) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
  ::testing::internal::CaptureStdout();
  const std::string bad = present_until([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); },
                                        {{"top bar", 320, 4, kWhite}, {"left", 10, 240, kRed}, {"right", 630, 470, kBlue}});
  // One more present, so that at least two have run even if the first already matched; otherwise a
  // single log line would prove nothing.
  vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  p_vkCreateRenderPass = real;
  EXPECT_EQ(bad, "");
  const std::string line = "quorvalen: vulkan: present pass unavailable, using blit\n";
  ASSERT_THAT(out, HasSubstr(line));
  // The first and the last occurrence coincide only if there is exactly one.
  EXPECT_EQ(out.find(line), out.rfind(line)) << "logged once: " << out;
  // The failure is remembered, so the presents below still blit although the real function is back
  // in place.
  EXPECT_EQ(g_vk_renderer.o.pp_failed, 1);
  // The widescreen surface and the CPU picture take the blit path too.
  VK_BACKEND.wide_configure(426, 53);
  VK_BACKEND.wide_set_target(0);
  VK_BACKEND.draw_flat_rect(0, 0, 320, 240, kGreen15);
  EXPECT_EQ(present_until([] { vk_renderer_present_wide(0, 0, 240, 0); },
                          {{"left margin", 20, 240, kGreen}, {"bar above", 320, 30, kBlack}}),
            "");
  vk_renderer_shutdown();
  EXPECT_EQ(g_vk_renderer.o.pp_failed, 0) << "shutdown clears the failure";
}

// Overlay images of the test's own, as the host's hooks hand them out.
struct TestOverlays {
  // Static, because the hooks are lambdas without captures and have no other way to reach the
  // test's data.
  static inline std::vector<uint32_t> osd, volume, menu;
  static inline int osd_w, osd_h, volume_w, volume_h, menu_w, menu_h;
  static inline int done;
  // With no pixels it returns 0 and leaves the outputs alone. Otherwise it lends out the vector's
  // own storage, which is valid until that vector is filled again.
  static int image(const std::vector<uint32_t> &px, int w, int h, const uint32_t **p, int *pw, int *ph) {
    if (px.empty()) return 0;
    *p = px.data();
    *pw = w;
    *ph = h;
    return 1;
  }
  static void fill(std::vector<uint32_t> &px, int w, int h, uint32_t argb) { px.assign(size_t(w) * size_t(h), argb); }
  // Hooks that are not set here stay null from the initialisation.
  static VkHostHooks hooks() {
    VkHostHooks h{};
    h.osd_image = [](const uint32_t **p, int *w, int *hh) { return image(osd, osd_w, osd_h, p, w, hh); };
    h.osd_volume_image = [](const uint32_t **p, int *w, int *hh) { return image(volume, volume_w, volume_h, p, w, hh); };
    h.menu_overlay_image = [](const uint32_t **p, int *w, int *hh) { return image(menu, menu_w, menu_h, p, w, hh); };
    h.osd_present_done = [] { ++done; };
    return h;
  }
};

TEST_F(VkPresent, OverlaysLieOverEveryPresent) {
  using O = TestOverlays;
  O::osd_w = 100, O::osd_h = 20, O::volume_w = 16, O::volume_h = 100, O::menu_w = 200, O::menu_h = 100;
  O::fill(O::osd, O::osd_w, O::osd_h, 0xFF00F800u);
  O::fill(O::volume, O::volume_w, O::volume_h, 0xFFF8F8F8u);
  O::fill(O::menu, O::menu_w, O::menu_h, 0xFF0000F8u);
  O::done = 0;
  const VkHostHooks hooks = O::hooks();
  vk_renderer_set_host_hooks(&hooks);
  // The places follow from the sizes: messages cover (8, 8) to (107, 27); the volume bar starts at
  // 640 - 16 - 8 = 616 and ends at 631, so 633 is beside it; the menu starts at (640 - 200) / 2 =
  // 220 and (480 - 100) / 2 = 190.
  const std::vector<Pixel> laid = {
      {"messages at (8, 8)", 8, 8, kGreen},       {"messages' far corner", 107, 27, kGreen},
      {"beside the messages", 108, 8, kBlack},    {"volume at the right", 640 - 8 - 16, 190, kWhite},
      {"right of the volume", 640 - 7, 240, kBlack}, {"menu centred", 220, 190, kBlue},
      {"menu's far corner", 419, 289, kBlue},     {"below the menu", 320, 290, kBlack}};
  EXPECT_EQ(present_until([] { vk_renderer_present_blank(); }, laid), "") << "over black";
  EXPECT_GT(O::done, 0) << "the host heard of the presented frame";
  std::vector<Pixel> over_picture = laid;
  over_picture[2].rgb = kWhite;  // beside the messages: the picture's top bar
  over_picture[4].rgb = kBlue;
  VK_BACKEND.fill_rect(0, 0, 320, 240, kRed15);
  VK_BACKEND.fill_rect(160, 0, 160, 240, kBlue15);
  VK_BACKEND.fill_rect(0, 0, 320, 8, kWhite15);
  // The old point at x 320 lies on the seam between red and blue, so another one clear of the
  // overlays is used.
  over_picture[7] = {"below the menu", 100, 300, kRed};
  EXPECT_EQ(present_until([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); }, over_picture), "")
      << "over the VRAM picture";
  // A swapchain of another format gets no overlays; the host still hears of
  // the presented frame.
  const VkFormat held = g_vk_renderer.o.sc_format.format;
  // Changes only the renderer's record of the format, not the swapchain itself, and is put back
  // before the next check.
  g_vk_renderer.o.sc_format.format = VK_FORMAT_R8G8B8A8_UNORM;
  const int done = O::done;
  EXPECT_EQ(present_until([] { vk_renderer_present_blank(); },
                          {{"no messages", 8, 8, kBlack}, {"no menu", 220, 190, kBlack}}),
            "");
  g_vk_renderer.o.sc_format.format = held;
  EXPECT_GT(O::done, done) << "told without overlays";
  // A menu larger than the window is clipped at its right and bottom edges.
  O::menu_w = 700, O::menu_h = 500;
  // The pixels have to be refilled with the size, since image() hands out both together.
  O::fill(O::menu, O::menu_w, O::menu_h, 0xFF0000F8u);
  EXPECT_EQ(present_until([] { vk_renderer_present_blank(); },
                          {{"top left", 0, 0, kBlue}, {"bottom right", 639, 479, kBlue}}),
            "");
}

TEST_F(VkPresent, AResizedWindowGetsANewSwapchain) {
  two_halves();
  struct Case {
    int w, h;
    std::vector<Pixel> pixels;
  };
  // 640 x 240 at 4:3 leaves a picture 320 wide from column 160 to 479, so x 100 is a pillar and x
  // 170 is just inside. The last row goes back to the first size.
  const Case kCases[] = {
      {800, 600, {{"top bar", 400, 4, kWhite}, {"left", 10, 300, kRed}, {"bottom right", 795, 595, kBlue}}},
      {640, 240, {{"pillar", 100, 120, kBlack}, {"left", 170, 120, kRed}, {"right", 470, 200, kBlue}}},
      {640, 480, {{"left", 10, 240, kRed}, {"bottom right", 635, 475, kBlue}}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    set_window_size(c.w, c.h);
    EXPECT_EQ(present_until([] { vk_renderer_present_vram(0, 0, 320, 240, 0, 1); }, c.pixels), "");
    EXPECT_EQ(g_vk_renderer.o.sc_extent.width, uint32_t(c.w));
    EXPECT_EQ(g_vk_renderer.o.sc_extent.height, uint32_t(c.h));
  }
}

TEST_F(VkPresent, EveryPresentCommitsOneStatisticsRecord) {
  // Both counters are read first, as the starting values depend on what ran before.
  const uint32_t head = g_vk_renderer.perf_head, first = g_vk_renderer.present_idx;
  VK_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, kRed15);
  vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
  vk_renderer_present_blank();
  VK_BACKEND.draw_flat_triangle(0, 0, 10, 0, 0, 10, kRed15);
  VK_BACKEND.draw_flat_rect(20, 0, 10, 10, kBlue15);
  vk_renderer_present_vram(0, 0, 320, 240, 0, 1);
  ASSERT_EQ(g_vk_renderer.perf_head, head + 3) << "no frame skipped on an unchanging window";
  // Three presents are asked for, so the text must begin with the record of the first one above.
  std::vector<char> buf(8192);
  const std::string json(buf.data(), vk_perf_json(buf.data(), buf.size(), 3));
  char want[64];
  std::snprintf(want, sizeof want, "[{\"f\":%u,", first);
  // Searching backwards from position 0 can match only at the start, which makes this a test for a
  // prefix.
  EXPECT_EQ(json.rfind(want, 0), 0u) << json;
  for (const char *counts : {"\"geo\":1,", "\"geo\":0,"}) EXPECT_THAT(json, HasSubstr(counts)) << json;
  // The mask turns the running head into a slot of the 256-entry ring; head + 2 is the third
  // present.
  EXPECT_EQ(g_vk_renderer.perf_ring[(head + 2) & 255].f, first + 2);
  EXPECT_EQ(g_vk_renderer.perf_ring[(head + 2) & 255].geo, 1u) << "the triangle and the rectangle in one batch";
  EXPECT_GT(g_vk_renderer.perf_ring[(head + 2) & 255].qpc, g_vk_renderer.perf_ring[head & 255].qpc);

  // 300 presents later the text holds the newest 256, oldest first.
  for (int i = 0; i < 300; ++i) vk_renderer_present_blank();
  std::vector<char> all(1 << 20);
  const std::string text(all.data(), vk_perf_json(all.data(), all.size(), 1000));
  size_t records = 0;
  // Counts records by their opening field, resuming one character after each hit.
  for (size_t at = text.find("{\"f\":"); at != std::string::npos; at = text.find("{\"f\":", at + 1)) ++records;
  EXPECT_EQ(records, 256u);
  // present_idx is the number the next present will get, so the oldest of 256 kept records is
  // present_idx - 256. Had the test begun at 0, 303 presents would leave 47 to 302.
  std::snprintf(want, sizeof want, "[{\"f\":%u,", g_vk_renderer.present_idx - 256);
  EXPECT_EQ(text.rfind(want, 0), 0u) << text.substr(0, 80);
}

}  // namespace
