// HD texture packs in quorvalen-game as a player uses them: an installed
// mod package naming psx.hd-textures, the demo disc, and a pack the test
// writes. Dumping writes the same files under the OpenGL renderer as under
// the software renderer; the cube's texture dumped and recoloured, copied
// into the pack's replacements folder (or named from its upload's CRC-32 in
// a flat folder), is what the window shows on the cube, with the OpenGL
// render thread off and on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "guest/demo/assets/demo_assets.h"
#include "tests/frontend/program_fixture.h"
#include "tests/frontend/program_window.h"
#include "textures/beetle/hd_texture_pack.h"
#include "textures/image/png_rgba.h"

#ifdef QV_DEMO_DIR
namespace hd_pack_program_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;

constexpr int kCubeSide = 64;  // the cube's 15-bit texture, uploaded at VRAM (320, 0)
constexpr int kScale = 4;      // the replacement is four times its size

// The cube's texels as the demo's program is built with them: the tables
// the asset generator writes, read back from its C text.
std::vector<uint16_t> cube_texels() {
  const std::string text = qv::demo_assets::tables_source();
  std::vector<uint16_t> words;
  size_t at = text.find("demo_cube_texture");
  at = at == std::string::npos ? at : text.find('{', at);
  while (at != std::string::npos && words.size() < size_t(kCubeSide) * kCubeSide) {
    at = text.find("0x", at);
    if (at == std::string::npos) break;
    words.push_back(uint16_t(std::stoul(text.substr(at + 2, 4), nullptr, 16)));
    at += 6;
  }
  return words;
}

// A magenta image four times the cube texture's size: a colour the demo
// never draws (its backdrop keeps every channel under 0x41).
std::string magenta_png() {
  const uint32_t side = kCubeSide * kScale;
  std::vector<uint8_t> rgba(size_t(side) * side * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 255;
    rgba[i + 1] = 0;
    rgba[i + 2] = 255;
    rgba[i + 3] = 255;
  }
  const std::vector<uint8_t> png = png_encode_rgba(rgba.data(), side, side);
  return std::string(png.begin(), png.end());
}

// Pixels of the replacement's colour in the middle of the window, where the
// cube turns (the middle half of each side), as the X server shows it.
// Lighting scales the channels, so magenta is red and blue well above
// green. -1 when the window cannot be read.
int magenta_in_the_middle(const std::string &title, std::string *where) {
  qvtest::program::WindowView view;
  if (!view.find(title, 1) || !view.grab(4)) return -1;
  const int w = view.width(), h = view.height();
  int count = 0;
  for (int y = h / 4; y < h * 3 / 4; ++y)
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      const uint32_t p = view.pixel(x, y);
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      count += r >= 100 && b >= 100 && g <= 48 ? 1 : 0;
    }
  char text[96];
  std::snprintf(text, sizeof text, "%d magenta pixels in the middle of a %dx%d window", count, w, h);
  *where = text;
  return count;
}

class HdPackProgram : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ProgramTest::SetUp();
    install(QV_GAME_EXE, QV_OPENBIOS_ROM);
    // The package as installed: its manifest under mods/installed, for the
    // demo's game id, with the plugin's two switches as options.
    qvtest::write_file(dir_ / "mods/installed/hdpack/1.0.0/manifest.toml",
                       "format_version = 10\nid = \"hdpack\"\nversion = \"1.0.0\"\nname = \"HD cube\"\n"
                       "\n[[target]]\ngame_id = \"QVDEMO\"\n"
                       "\n[[feature]]\nid = \"main\"\nname = \"HD textures\"\ndefault_enabled = true\n"
                       "\n[[plugin]]\nfeature = \"main\"\nid = \"psx.hd-textures\"\n"
                       "\n[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
                       "\n[[option]]\nfeature = \"main\"\nid = \"dump\"\nlabel = \"Dump\"\ntype = \"boolean\"\n"
                       "\n[[option]]\nfeature = \"main\"\nid = \"replacements\"\nlabel = \"Replacements\"\n"
                       "type = \"boolean\"\n");
  }
  // The player's selection: the package's feature on, dumping on or off,
  // and the pack folder (empty: the program's own folder for the game,
  // mods/texture-packs/QVDEMO).
  void select(bool dump, const fs::path &pack = {}) {
    std::string text = "format_version = 2\n\n[[package]]\nid = \"hdpack\"\n\n[[feature]]\npackage_id = \"hdpack\"\n"
                       "id = \"main\"\nenabled = true\nvalues = { dump = \"" +
                       std::string(dump ? "true" : "false") + "\", replacements = \"true\" }\n";
    if (!pack.empty()) text += "resources = { pack = \"" + pack.string() + "\" }\n";
    qvtest::write_file(dir_ / "mods/state.toml", text);
  }
  fs::path own_pack() const { return dir_ / "mods/texture-packs/QVDEMO"; }
  void start(std::vector<std::string> args, std::vector<std::string> env) {
    out_.clear();
    args.insert(args.begin(),
                {"--no-launcher", "--game", std::string(QV_DEMO_DIR) + "/game.toml", "--window-title", title_});
    env.push_back("PSX_FRAME_REPORT_MS=500");
    ProgramTest::start(std::move(args), std::move(env));
  }
  bool running() {
    return read_until([](const std::string &o) { return o.find("quorvalen: frames=") != std::string::npos; }, 60.0);
  }
  // Ctrl+C in the terminal: the program ends with 0 and writes the dumps
  // still queued on its way out.
  int stop() { return interrupt(); }
  // The dump folder's files by name, with their bytes.
  static std::map<std::string, std::string> dumps_in(const fs::path &folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec))
      if (e.is_regular_file()) files[e.path().filename().string()] = qvtest::read_file(e.path());
    return files;
  }
  // Dumps with the renderer given (empty: the player's default, OpenGL):
  // the game runs on its title screen until its dump folder holds the
  // cube's texture and has not changed for three seconds, then is stopped.
  std::map<std::string, std::string> dump_with(const std::vector<std::string> &renderer,
                                               const std::vector<std::string> &env = {}) {
    fs::remove_all(own_pack());
    qvtest::write_file(own_pack() / "config.yaml", "DumpC16Textures: true\n");  // the cube's texture is 15-bit
    select(true);
    start(renderer, env);
    EXPECT_TRUE(running()) << out_;
    std::map<std::string, std::string> seen;
    auto stable_since = Clock::now();
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      read_until([](const std::string &) { return false; }, 0.5);
      const std::map<std::string, std::string> now = dumps_in(own_pack() / "dumps");
      if (now != seen) {
        seen = now;
        stable_since = Clock::now();
      }
      if (!cube_dump(seen).empty() && Clock::now() - stable_since > std::chrono::seconds(3)) break;
    }
    if (renderer.empty()) {
      std::string where;
      EXPECT_EQ(magenta_in_the_middle(title_, &where), 0) << "the cube shows its own texture: " << where;
    }
    EXPECT_EQ(stop(), 0) << out_;
    return dumps_in(own_pack() / "dumps");
  }
  static std::string cube_dump(const std::map<std::string, std::string> &dumps) {
    for (const auto &[name, bytes] : dumps)
      if (name.rfind("texupload-C16-", 0) == 0 && name.find("-64x64-0-0-64x64.png") != std::string::npos) return name;
    return {};
  }
  // Runs the game on OpenGL with the render thread on or off until the
  // window shows the replacement on the cube; what it shows when it does not.
  void expect_replacement_shown(bool render_thread, const char *what) {
    start({}, {render_thread ? "PSX_RENDER_THREAD=1" : "PSX_RENDER_THREAD=0"});
    ASSERT_TRUE(running()) << what << "\n" << out_;
    EXPECT_THAT(out_, HasSubstr("quorvalen: texture pack: preloaded 1/1 images")) << what;
    EXPECT_THAT(out_, HasSubstr("(replacements on, dumping off)")) << what;
    if (render_thread) {
      read_until([](const std::string &o) { return o.find("quorvalen: render thread on (OpenGL") != std::string::npos; },
                 20.0);
      EXPECT_THAT(out_, HasSubstr("quorvalen: render thread on (OpenGL")) << what;
    }
    std::string where = "no window titled " + title_;
    int best = -1;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && best < kShownPixels) {
      read_until([](const std::string &) { return false; }, 0.25);
      std::string now;
      const int count = magenta_in_the_middle(title_, &now);
      if (count > best) {
        best = count;
        where = now;
      }
    }
    EXPECT_GE(best, kShownPixels) << what << ": " << where << "\n" << out_;
    EXPECT_EQ(stop(), 0) << what << "\n" << out_;
  }

  // The cube covers about 160 x 160 of the 320 x 240 picture; a quarter
  // of that in window pixels is well past anything but the cube.
  static constexpr int kShownPixels = 2000;
  const std::string title_ = "quorvalen hd pack test " + std::to_string(::getpid());
};

// Dumping the title screen: the cube's texture, the orb and the font, the
// same names and bytes under the software renderer and under OpenGL with
// the render thread off and on; the OpenGL runs' window shows the cube in
// its own colours. Then the cube's dump, recoloured and four
// times its size, in the pack's replacements folder under the dump's name,
// is what the window shows, with the render thread off and on.
TEST_F(HdPackProgram, ADumpedTextureRecolouredInReplacementsIsDrawnOnTheCube) {
  const std::map<std::string, std::string> software = dump_with({"--renderer", "software"});
  const std::string cube = cube_dump(software);
  ASSERT_NE(cube, "") << "no dump of the cube's 64 x 64 texture under the software renderer\n" << out_;
  for (const char *render_thread : {"PSX_RENDER_THREAD=0", "PSX_RENDER_THREAD=1"}) {
    const std::map<std::string, std::string> opengl = dump_with({}, {render_thread});
    ASSERT_EQ(opengl.size(), software.size()) << render_thread << "\n" << out_;
    for (const auto &[name, bytes] : software) {
      const auto it = opengl.find(name);
      ASSERT_NE(it, opengl.end()) << name << " was not dumped under OpenGL with " << render_thread;
      EXPECT_EQ(it->second, bytes) << name << " with " << render_thread;
    }
  }

  fs::remove_all(own_pack());
  qvtest::write_file(own_pack() / "replacements" / cube, magenta_png());
  select(false);
  expect_replacement_shown(false, "replacements folder, render thread off");
  expect_replacement_shown(true, "replacements folder, render thread on");
}

// A flat folder whose one image is named from the cube upload's CRC-32
// (palette hash 0 for 15-bit texels).
TEST_F(HdPackProgram, AnImageNamedFromTheUploadsCrcInAFlatFolderIsDrawnOnTheCube) {
  const std::vector<uint16_t> texels = cube_texels();
  ASSERT_EQ(texels.size(), size_t(kCubeSide) * kCubeSide);
  char name[32];
  std::snprintf(name, sizeof name, "%08X-0.png", hd_texture_crc32_words_le(texels.data(), texels.size()));
  const fs::path flat = dir_ / "cube-pack";
  qvtest::write_file(flat / name, magenta_png());
  select(false, flat);
  expect_replacement_shown(false, "flat folder, render thread off");
  expect_replacement_shown(true, "flat folder, render thread on");
}

}  // namespace hd_pack_program_test
#endif
