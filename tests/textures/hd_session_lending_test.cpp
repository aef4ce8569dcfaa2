// The texture session's lifecycle and what it lends: configuration errors
// that keep the running session, the generation every swap raises, the
// diagnostics record, the dump switch, the origin of a lent hash-named
// image, the renderer-cache shortcut, images composed from two parts and
// the least recently used composition leaving the cache.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/textures/duck_scene.h"
#include "tests/textures/texture_fixtures.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/gpu_hd_image.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"
#include "textures/hd_texture_renderer.h"

namespace hd_session_lending_test {

using qv::test::DuckScene;
using qv::test::TempDir;
using qv::test::write_png;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu;
constexpr uint16_t kDuckTexpage = 1;  // page (64, 0), 4-bit

int g_clears = 0, g_last_mode = -1;
bool g_cached = false;
void count_clear() { ++g_clears; }
void note_mode(int mode) { g_last_mode = mode; }
int cached(uint64_t, uint64_t, int *w, int *h) {
  if (!g_cached) return 0;
  *w = 512;
  *h = 256;
  return 1;
}

// The renderer's table for the test's lifetime, and no session left behind.
struct Renderer {
  Renderer() {
    g_clears = 0;
    g_last_mode = -1;
    g_cached = false;
    const HdTextureRendererHooks hooks = {count_clear, note_mode, nullptr, cached};
    gpu_hd_textures_register_renderer(&hooks);
  }
  ~Renderer() {
    gpu_hd_textures_shutdown();
    gpu_hd_textures_set_vram(nullptr);
    gpu_hd_textures_register_renderer(nullptr);
  }
};

int configure(const std::string &dir, int replacements, int dump, std::string *err = nullptr) {
  char text[256] = "untouched";
  const int r = gpu_hd_textures_configure(dir.c_str(), replacements, dump, text, sizeof text);
  if (err) *err = text;
  return r;
}

HdTextureDiag diag() {
  HdTextureDiag d;
  gpu_hd_textures_get_diag(&d);
  return d;
}

TEST(HdSessionLending, AFailedConfigurationKeepsTheSessionAndEverySwapRaisesTheGeneration) {
  Renderer renderer;
  TempDir a, b;
  ASSERT_EQ(configure(a.path(), 1, 0), 1);
  const uint64_t first = hd_textures_state().generation;
  struct Case {
    const char *what;
    std::string dir;
    int replacements, dump;
    int result;
    const char *error;  // a prefix; null when the call succeeds
    const char *root;   // the session's folder afterwards
    uint64_t raised;    // generations over the previous step
  };
  const std::string strict = b / "pack-texture-replacements";
  const std::string other_case = b / "pack-Texture-Replacements";
  const Case kCases[] = {
      {"an empty folder with replacements on", "", 1, 0, 0, "Select an external texture-pack directory.", "a", 0},
      {"an empty folder with dumping on", "", 0, 1, 0, "Select an external texture-pack directory.", "a", 0},
      {"the same folder again", a.path(), 1, 0, 1, nullptr, "a", 1},
      {"a hash-named folder that is not one", strict, 1, 0, 0, "", "a", 0},
      {"the suffix in other letter case", other_case, 1, 0, 1, nullptr, "other", 1},
      {"an empty folder with both off", "", 0, 0, 1, nullptr, "", 1},
  };
  std::filesystem::create_directories(strict);
  uint64_t before = first;
  for (const Case &c : kCases) {
    std::string err;
    EXPECT_EQ(configure(c.dir, c.replacements, c.dump, &err), c.result) << c.what;
    if (c.error)
      EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.what << ": " << err;
    else
      EXPECT_EQ(err, "") << c.what;
    if (c.result == 0) { EXPECT_NE(err, "") << c.what; }
    const std::string root = diag().root;
    const std::string want = std::string(c.root) == "a" ? a.path() : std::string(c.root) == "other" ? other_case : "";
    EXPECT_EQ(root, want) << c.what;
    EXPECT_EQ(hd_textures_state().generation - before, c.raised) << c.what;
    before = hd_textures_state().generation;
  }
  char err[128];
  EXPECT_EQ(gpu_hd_textures_reload(err, sizeof err), 0);
  EXPECT_STREQ(err, "No texture-pack session is active.");
}

TEST(HdSessionLending, HashesIniBesideTheChosenFolderMakesItStrict) {
  Renderer renderer;
  TempDir dir;
  qv::test::write_file(dir / "Hashes.ini", {'\n'});
  std::filesystem::create_directories(dir / "textures");
  // The chosen folder lies beside Hashes.ini: the hash-named reading is
  // expected and its failure reported.
  std::string err;
  EXPECT_EQ(configure(dir / "textures", 1, 0, &err), 0);
  EXPECT_NE(err, "");
  // Without it the reading fails silently and the folder opens as a
  // replacements folder.
  std::filesystem::remove(dir / "Hashes.ini");
  EXPECT_EQ(configure(dir / "textures", 1, 0, &err), 1) << err;
  EXPECT_EQ(diag().format, 2);
}

// The pack folder is the player's to name: the session's line quotes it
// escaped, in either layout, while the session keeps it as given.
TEST(HdSessionLending, TheFolderIsPrintedEscaped) {
  Renderer renderer;
  TempDir dir;
  struct Case {
    const char *what;
    std::string name;  // the pack folder under the test's folder
    bool hash_named;
    std::string shown;  // the folder's name as the line quotes it
    size_t replacements;
  };
  const Case kCases[] = {
      {"a replacements-folder pack", "pack\x1B]0;owned\x07", false, "pack\\x1B]0;owned\\x07", 0},
      {"a hash-named pack", "hashed\xC2\x9B" "2J\nx", true, "hashed\\xC2\\x9B2J\\x0Ax", 1},
  };
  for (const Case &c : kCases) {
    const std::string folder = dir / c.name;
    std::filesystem::create_directories(folder);
    if (c.hash_named) {
      ASSERT_TRUE(qv::test::write_file(folder + "/Hashes.ini", {'\n'}));
      ASSERT_TRUE(write_png(folder + "/game-texture-replacements/00000001-00000002.png", 2, 2));
    }
    testing::internal::CaptureStdout();
    std::string err;
    const int result = configure(folder, 0, 1, &err);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 1) << c.what << ": " << err;
    EXPECT_EQ(out, "quorvalen: texture pack '" + dir.path() + "/" + c.shown + "': " + std::to_string(c.replacements) +
                       " replacements, 0 ambiguous, 0 ignored\n")
        << c.what;
    EXPECT_EQ(diag().root, folder) << c.what;
  }
}

// The program configures the pack while the mod plugins are activated,
// before the OpenGL context (and the renderer's table) exists: a renderer
// that registers later starts from the session's mode with an empty cache.
TEST(HdSessionLending, ARendererThatRegistersAfterTheSessionGetsItsMode) {
  struct Case {
    const char *what;
    int replacements, dump, mode;
  };
  const Case kCases[] = {{"replacements", 1, 0, 1}, {"dumping alone", 0, 1, 1}, {"replacements and dumping", 1, 1, 1}};
  for (const Case &c : kCases) {
    TempDir dir;
    gpu_hd_textures_register_renderer(nullptr);
    ASSERT_EQ(configure(dir.path(), c.replacements, c.dump), 1) << c.what;
    g_last_mode = -1;
    g_clears = 0;
    {
      Renderer renderer;  // registers now
      EXPECT_EQ(g_last_mode, c.mode) << c.what;
      EXPECT_EQ(g_clears, 1) << c.what;
    }
  }
  // Without a session a new renderer is left alone; after a shutdown the
  // mode it would get is off.
  gpu_hd_textures_register_renderer(nullptr);
  g_last_mode = -1;
  const HdTextureRendererHooks hooks = {count_clear, note_mode, nullptr, cached};
  gpu_hd_textures_register_renderer(&hooks);
  EXPECT_EQ(g_last_mode, -1);
  gpu_hd_textures_register_renderer(nullptr);
}

TEST(HdSessionLending, DiagnosticsAndTheDumpSwitch) {
  Renderer renderer;
  DuckScene scene;
  TempDir dir;
  gpu_hd_textures_set_vram(scene.vram.data());
  ASSERT_EQ(configure(dir.path(), 0, 1), 1);
  EXPECT_EQ(g_last_mode, 1);
  const HdTextureDiag d1 = diag(), d2 = diag();
  EXPECT_EQ(d1.diagnostic, d2.diagnostic) << "the same text keeps its pointer";
  EXPECT_EQ(d1.active, 1);
  EXPECT_EQ(d1.dump, 1);
  EXPECT_EQ(d1.replacements, 0);
  // Off writes what is queued first; the mode follows replacements.
  gpu_hd_textures_set_dump_enabled(0);
  EXPECT_EQ(g_last_mode, 0);
  EXPECT_EQ(gpu_hd_textures_dump_enabled(), 0);
  // On again with replacements off: tracking is reset (the renderer's cache
  // is cleared with it), since nothing was tracked meanwhile.
  const int clears = g_clears;
  gpu_hd_textures_set_dump_enabled(1);
  EXPECT_GT(g_clears, clears);
  EXPECT_EQ(g_last_mode, 1);
  // A draw offered for dumping counts as a query.
  const int uv[4] = {0, 0, 63, 15};
  gpu_hd_textures_observe_draw(kDuckTexpage, 0, 480, uv, 0, 0);
  EXPECT_EQ(diag().draw_queries, d1.draw_queries + 1);
  // Turning dumping off when the queued dumps cannot be written keeps it
  // on, and the record reads it as off.
  qv::test::write_file(dir / "file", {'x'});
  gpu_hd_textures_begin_upload(DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH);
  gpu_hd_textures_track_upload(DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH);
  hd_textures_state().session->duck_pack->dumps_dir = dir / "file/dumps";
  gpu_hd_textures_observe_draw(kDuckTexpage, 0, 480, uv, 0, 0);
  gpu_hd_textures_set_dump_enabled(0);
  EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);
  const HdTextureDiag failed = diag();
  EXPECT_EQ(failed.dump, 0);
  EXPECT_NE(std::string(failed.diagnostic).find("cannot create texture dump directory"), std::string::npos)
      << failed.diagnostic;
}

TEST(HdSessionLending, TheDrawQueryMapsTheTextureWindowAndRefusesWhatNoPackReads) {
  std::vector<uint16_t> vram = qv::test::make_vram();
  gpu_hd_textures_bind_vram(vram.data());
  struct Case {
    const char *what;
    uint32_t texpage;
    int uv[4];
    uint32_t window;
    bool built;
    int u_min, u_max;
  };
  const Case kCases[] = {
      {"mask x 31 maps u 250 to 2", 2 << 7, {248, 0, 250, 0}, 31, true, 0, 2},
      {"no window", 2 << 7, {10, 0, 20, 0}, 0, true, 10, 20},
      {"offset x 1 under mask 1", 0, {0, 0, 7, 0}, 1 | 1 << 10, true, 8, 15},
      {"depth 3", 3 << 7, {0, 0, 1, 1}, 0, false, 0, 0},
      {"u past the page", 0, {0, 0, 256, 0}, 0, false, 0, 0},
      {"a reversed box", 0, {5, 0, 4, 0}, 0, false, 0, 0},
  };
  for (const Case &c : kCases) {
    HdTextureDrawQuery q;
    ASSERT_EQ(hd_build_query(c.texpage, 0, 0, c.uv, c.window, &q), c.built) << c.what;
    if (!c.built) continue;
    EXPECT_EQ(q.u_min, c.u_min) << c.what;
    EXPECT_EQ(q.u_max, c.u_max) << c.what;
  }
  gpu_hd_textures_bind_vram(nullptr);
}

// A hash-named pack whose one image names the upload at upload_x of page
// (64, 0); the draw's texel box and the lent image's origin.
TEST(HdSessionLending, AHashNamedImageStandsForItsWholeUpload) {
  struct Case {
    const char *what;
    int depth;
    int upload_x;  // VRAM word of the upload's left edge
    int u_min, u_max;
    int32_t origin_u;
    uint32_t extent_u;
  };
  const Case kCases[] = {
      {"15-bit, the upload 5 words left of the draw", 2, 64 + 5, 10, 20, 5, 16},
      {"4-bit, the draw's first word 2 into the upload", 0, 64 + 1, 13, 30, 4, 64},
  };
  for (const Case &c : kCases) {
    Renderer renderer;
    TempDir dir;
    std::vector<uint16_t> vram = qv::test::make_vram();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) vram[size_t(y) * 1024 + size_t(c.upload_x + x)] = uint16_t(0x1111 * (x + y + 1));
    for (int i = 0; i < 16; ++i) vram[480 * 1024 + i] = uint16_t(0x0421 * i + 1);
    std::vector<uint16_t> upload;
    for (int y = 0; y < 8; ++y) upload.insert(upload.end(), &vram[size_t(y) * 1024 + size_t(c.upload_x)],
                                              &vram[size_t(y) * 1024 + size_t(c.upload_x + 16)]);
    const uint32_t texture = hd_texture_crc32_words_le(upload.data(), upload.size());
    const uint32_t palette = c.depth == 2 ? 0 : hd_texture_hash_clut(vram.data(), vram.size(), 0, 480, uint8_t(c.depth));
    char name[40];
    std::snprintf(name, sizeof name, "%08X-%X.png", texture, palette);
    write_png(dir / name, 32, 16, kRed);
    gpu_hd_textures_set_vram(vram.data());
    ASSERT_EQ(configure(dir.path(), 1, 0), 1) << c.what;
    gpu_hd_textures_begin_upload(c.upload_x, 0, 16, 8);
    gpu_hd_textures_track_upload(c.upload_x, 0, 16, 8);
    const int uv[4] = {c.u_min, 0, c.u_max, 3};
    GpuHdTextureImage im{};
    ASSERT_EQ(gpu_hd_textures_acquire_gl_draw(uint16_t(1 | c.depth << 7), 0, 480, uv, 0, 0, &im), 1) << c.what;
    EXPECT_EQ(im.origin_u, c.origin_u) << c.what;
    EXPECT_EQ(im.origin_v, 0) << c.what;
    EXPECT_EQ(im.extent_u, c.extent_u) << c.what;
    EXPECT_EQ(im.extent_v, 8u) << c.what;
    EXPECT_EQ(im.key, uint64_t(texture) << 32 | palette) << c.what;
    EXPECT_EQ(im.image_kind, 1) << c.what;
    EXPECT_EQ(im.generation, hd_textures_state().generation) << c.what;
    ASSERT_NE(im.pixels, nullptr) << c.what;
    EXPECT_EQ(im.pixels[0], 255) << c.what;
    EXPECT_EQ(im.width, 32u) << c.what;
    gpu_hd_textures_release_image(&im);
    EXPECT_EQ(im.holder, nullptr) << c.what;
    const HdTextureDiag d = diag();
    EXPECT_EQ(d.matched_draws, 1u) << c.what;
    EXPECT_EQ(d.ready_draws, 1u) << c.what;
    EXPECT_EQ(d.format, 1) << c.what;
  }
  GpuHdTextureImage zeroed{};
  gpu_hd_textures_release_image(&zeroed);  // nothing was lent: nothing to do
  gpu_hd_textures_release_image(nullptr);
}

// DuckScene's texture with replacements for its left and right halves,
// each four times the size of what it stands for.
struct HalvesPack {
  Renderer renderer;
  DuckScene scene;
  TempDir dir;
  // beside: a hash-named image in the folder too, for a texture never drawn.
  explicit HalvesPack(bool both = true, bool beside = false) {
    if (beside) write_png(dir / "ABC-0.png", 4, 4, kGreen);
    write_png(dir / ("replacements/" + scene.upload_name(0, 0, 32, 16, 0, 15) + ".png"), 128, 64, kRed);
    if (both) write_png(dir / ("replacements/" + scene.upload_name(32, 0, 32, 16, 0, 15) + ".png"), 128, 64, kGreen);
    gpu_hd_textures_set_vram(scene.vram.data());
    EXPECT_EQ(configure(dir.path(), 1, 0), 1);
    gpu_hd_textures_begin_upload(DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH);
    gpu_hd_textures_track_upload(DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH);
  }
  int draw(int u0, int u1, GpuHdTextureImage *im, int v0 = 0, int v1 = 15) {
    const int uv[4] = {u0, v0, u1, v1};
    *im = GpuHdTextureImage{};
    return gpu_hd_textures_acquire_gl_draw(kDuckTexpage, 0, 480, uv, 0, 0, im);
  }
};

const uint8_t *texel(const GpuHdTextureImage &im, uint32_t x, uint32_t y) {
  return im.pixels + size_t(y) * im.stride + size_t(x) * 4;
}

TEST(HdSessionLending, TwoPartsAreComposedAtTheirScale) {
  HalvesPack p;
  GpuHdTextureImage im;
  ASSERT_EQ(p.draw(0, 63, &im), 1);
  EXPECT_EQ(im.image_kind, 4);
  EXPECT_EQ(im.width, 256u);
  EXPECT_EQ(im.height, 64u);
  EXPECT_EQ(im.stride, 1024u);
  EXPECT_NE(im.key >> 63, 0u);
  EXPECT_EQ(im.origin_u, 0);
  EXPECT_EQ(im.extent_u, 64u);
  EXPECT_EQ(im.extent_v, 16u);
  struct Probe {
    uint32_t x, y;
    uint8_t r, g;
  };
  for (const Probe &pr : {Probe{0, 0, 255, 0}, Probe{127, 63, 255, 0}, Probe{128, 0, 0, 255}, Probe{255, 63, 0, 255}}) {
    const uint8_t *t = texel(im, pr.x, pr.y);
    EXPECT_EQ(t[0], pr.r) << pr.x << "," << pr.y;
    EXPECT_EQ(t[1], pr.g) << pr.x << "," << pr.y;
    EXPECT_EQ(t[3], 255) << pr.x << "," << pr.y;
  }
  const uint64_t key = im.key;
  gpu_hd_textures_release_image(&im);
  ASSERT_EQ(p.draw(0, 63, &im), 1);
  EXPECT_EQ(im.key, key) << "the second draw finds the image";
  gpu_hd_textures_release_image(&im);
  const HdTextureDiag d = diag();
  EXPECT_EQ(d.composition_builds, 1u);
  EXPECT_EQ(d.composition_hits, 1u);
  EXPECT_EQ(d.composition_pixels, 256u * 64u);
}

TEST(HdSessionLending, APartCoveringSomeOfTheDrawShowsTheGuestTexelsBesideIt) {
  HalvesPack p(false);
  GpuHdTextureImage im;
  ASSERT_EQ(p.draw(0, 63, &im), 1);
  EXPECT_EQ(im.image_kind, 4);
  EXPECT_EQ(texel(im, 0, 0)[0], 255) << "the replaced half";
  // The right half shows the guest's texel: scene index 2 + (x * 4 + k + y) % 6
  // through the palette word 0x0421 * i (i = 3 is the semi-transparent red).
  const uint8_t *guest = texel(im, 128, 0);  // u 32, v 0: index (32 + 0) % 6 + 2 = 4
  EXPECT_EQ(guest[0], (4 * 255 + 15) / 31);
  EXPECT_EQ(guest[1], (4 * 255 + 15) / 31);
  EXPECT_EQ(guest[2], (4 * 255 + 15) / 31);
  EXPECT_EQ(guest[3], 255);
  gpu_hd_textures_release_image(&im);
}

TEST(HdSessionLending, AHashNamedPackIsTheOnlySourceWhenTheFolderHoldsOne) {
  HalvesPack p(true, true);
  GpuHdTextureImage im;
  EXPECT_EQ(p.draw(0, 63, &im), 0) << "the replacements folder would match";
  EXPECT_EQ(im.holder, nullptr);
  const HdTextureDiag d = diag();
  EXPECT_EQ(d.format, 1);
  EXPECT_EQ(d.draw_queries, 1u);
  EXPECT_EQ(d.matched_draws, 0u);
}

TEST(HdSessionLending, AnImageTheRendererHoldsIsLentWithoutPixels) {
  HalvesPack p;
  GpuHdTextureImage im;
  g_cached = true;
  ASSERT_EQ(p.draw(0, 31, &im), 1);  // the left part alone covers it
  EXPECT_EQ(im.image_kind, 2);
  EXPECT_EQ(im.pixels, nullptr);
  EXPECT_EQ(im.width, 512u);
  EXPECT_EQ(im.stride, 2048u);
  EXPECT_EQ(im.extent_u, 32u);
  gpu_hd_textures_release_image(&im);
  ASSERT_EQ(gpu_hd_textures_acquire_draw(kDuckTexpage, 0, 480, std::array<int, 4>{0, 0, 31, 15}.data(), 0, 0, &im),
            1);
  EXPECT_NE(im.pixels, nullptr) << "without the shortcut the pixels are lent";
  EXPECT_EQ(im.width, 128u);
  gpu_hd_textures_release_image(&im);
}

TEST(HdSessionLending, TheLeastRecentlyUsedCompositionLeavesWhenTheCacheIsFull) {
  HalvesPack p;
  GpuHdTextureImage im;
  auto draw = [&](int i) {
    const int r = p.draw(i % 32, 32 + i / 32, &im);
    gpu_hd_textures_release_image(&im);
    return r;
  };
  for (int i = 0; i < 256; ++i) ASSERT_EQ(draw(i), 1) << i;
  EXPECT_EQ(diag().composition_builds, 256u);
  ASSERT_EQ(draw(0), 1);  // the oldest becomes the newest
  EXPECT_EQ(diag().composition_hits, 1u);
  ASSERT_EQ(draw(256), 1);  // the 257th evicts draw 1's image, now the oldest
  EXPECT_EQ(hd_textures_state().session->compositions.size(), 256u);
  ASSERT_EQ(draw(0), 1);
  EXPECT_EQ(diag().composition_hits, 2u) << "draw 0's image stayed";
  ASSERT_EQ(draw(1), 1);
  EXPECT_EQ(diag().composition_builds, 258u) << "draw 1's image was built again";
}

}  // namespace
