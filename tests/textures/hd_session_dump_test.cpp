// The texture session with a replacements-folder pack: the folders it makes,
// uploads and draws offered for dumping as the GPU reports them, copies the
// pack follows, and a dump failure met when the folder is configured again.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/textures/duck_scene.h"
#include "textures/duck/duck_pack_internal.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"

namespace hd_session_dump_test {

namespace fs = std::filesystem;
using qv::test::DuckScene;
using qv::test::TempDir;

constexpr uint32_t kTexpage = 1;  // page x 64, page y 0, 4-bit

struct Session {
  TempDir dir;
  DuckScene scene;
  explicit Session(const std::string &config = "", const char *folder = "") {
    if (!config.empty()) qv::test::write_file(dir / "config.yaml", {config.begin(), config.end()});
    gpu_hd_textures_set_vram(scene.vram.data());
    char err[256];
    EXPECT_EQ(gpu_hd_textures_configure((dir / folder).c_str(), 0, 1, err, sizeof err), 1) << err;
  }
  ~Session() {
    gpu_hd_textures_shutdown();
    gpu_hd_textures_set_vram(nullptr);
  }
  void upload() {
    gpu_hd_textures_begin_upload(DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH);
    gpu_hd_textures_track_upload(DuckScene::kX, DuckScene::kY, DuckScene::kW, DuckScene::kH);
  }
  void draw(int u0, int v0, int u1, int v1, int semi = 0) {
    const int uv[4] = {u0, v0, u1, v1};
    gpu_hd_textures_observe_draw(kTexpage, 0, 480, uv, 0, semi);
  }
  std::set<std::string> dumps() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir / "dumps", ec)) names.insert(e.path().filename().string());
    return names;
  }
  DuckTexturePack &pack() { return *hd_textures_state().session->duck_pack; }
};

TEST(HdSessionDump, DrawsTheGpuReportsAreDumpedWhenTheSessionEnds) {
  struct Case {
    const char *what;
    const char *folder;
  };
  for (const Case &c : {Case{"the pack root", ""}, Case{"its replacements folder", "replacements"},
                        Case{"its replacements folder with a trailing separator", "replacements/"}}) {
    Session s("", c.folder);
    EXPECT_TRUE(fs::is_directory(s.dir / "replacements")) << c.what;
    EXPECT_TRUE(fs::is_directory(s.dir / "dumps")) << c.what;
    EXPECT_FALSE(fs::exists(fs::path(s.dir.path()) / "replacements" / "replacements")) << c.what << ": no folder inside the folder";
    EXPECT_FALSE(fs::exists(fs::path(s.dir.path()) / "replacements" / "dumps")) << c.what;
    EXPECT_EQ(gpu_hd_textures_active(), 1) << c.what;
    EXPECT_EQ(gpu_hd_textures_replacements_enabled(), 0) << c.what;
    s.upload();
    s.draw(0, 0, 63, 15);
    const int refused[4] = {0, 0, 256, 15};  // past the page: not offered
    gpu_hd_textures_observe_draw(kTexpage, 0, 480, refused, 0, 0);
    gpu_hd_textures_suppress_dumps(1);  // a generated frame is never dumped
    s.draw(0, 0, 63, 15, 1);
    gpu_hd_textures_suppress_dumps(0);
    gpu_hd_textures_shutdown();
    EXPECT_EQ(s.dumps(), (std::set<std::string>{s.scene.upload_name(0, 0, 64, 16, 2, 7) + ".png"})) << c.what;
  }
}

TEST(HdSessionDump, CopiesThePackFollowsAreCapturedAgain) {
  Session s("ConvertCopiesToWrites: true");
  s.upload();
  gpu_hd_textures_begin_copy(500, 100, 68, 4, 4, 4);
  EXPECT_TRUE(hd_textures_state().session->copy_pending);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) s.scene.vram[size_t(4 + y) * 1024 + 68 + size_t(x)] = 0x1234;
  gpu_hd_textures_end_copy();
  EXPECT_FALSE(hd_textures_state().session->copy_pending);
  ASSERT_EQ(s.pack().uploads.size(), 1u);
  EXPECT_EQ(s.pack().uploads[0].rect, (qv::textures::duck::Rect{64, 0, 16, 16}));
  EXPECT_EQ(s.pack().uploads[0].source->hash, s.scene.texture_hash());  // the copied words are in it
  EXPECT_EQ(s.pack().uploads[0].source->pixels[4 * 16 + 4], 0x1234);
}

TEST(HdSessionDump, ADumpFailureKeepsTheRunningSessionWhenReconfiguring) {
  Session s;
  qv::test::write_file(s.dir / "file", {'x'});
  s.pack().dumps_dir = s.dir / "file/dumps";  // a folder no dump can be written into
  s.upload();
  s.draw(0, 0, 63, 15);
  char err[256];
  EXPECT_EQ(gpu_hd_textures_configure(s.dir.path().c_str(), 0, 1, err, sizeof err), 0);
  EXPECT_EQ(std::string(err).rfind("cannot create texture dump directory: ", 0), 0u) << err;
  EXPECT_EQ(hd_textures_state().session->error, err);
  EXPECT_EQ(gpu_hd_textures_dump_enabled(), 1);  // the old session runs on
  s.draw(0, 0, 31, 15);                         // the next draw meets the error: dumping stops
  EXPECT_TRUE(hd_textures_state().session->dump_failed);
}

// What a pack's config.yaml makes the session print reaches the terminal
// escaped: a key cannot clear the screen or retitle the window.
TEST(HdSessionDump, APacksConfigCannotWriteControlCharactersToTheTerminal) {
  TempDir dir;
  const std::string yaml = "\x1B[2J\x1B]0;owned\x07: 1\n";
  qv::test::write_file(dir / "config.yaml", {yaml.begin(), yaml.end()});
  char err[256];
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int configured = gpu_hd_textures_configure(dir.path().c_str(), 0, 1, err, sizeof err);
  ::testing::internal::GetCapturedStdout();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  gpu_hd_textures_shutdown();
  ASSERT_EQ(configured, 1) << err;
  EXPECT_EQ(printed, "quorvalen: texture pack: unsupported config.yaml option: \\x1B[2J\\x1B]0;owned\\x07\n");
}

}  // namespace
