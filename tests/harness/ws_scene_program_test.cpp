// tests/harness/ws_scene_program_test.cpp — ws_scene, a guest program that
// culls its scene with its own screen tests, translated with its game.toml's
// widescreen sites and run through psx-harness: drawn native-wide at 16:9
// the picture is the golden one (objects beyond the 4:3 screen fill the
// margins); at 4:3 the same program keeps the console's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/harness_test_util.h"

namespace ws_scene_program_test {

using namespace qv_harness_test;

fs::path fixture(const std::string &name) { return build_dir() / "tests" / "harness-fixtures" / name; }

RunResult run_scene(const ScratchFolder &dir, const std::vector<std::string> &extra) {
  std::vector<std::string> argv = {harness_program().string(), "--exe", fixture_exe("ws_scene").string(),
                                   "--game-lib", game_library("harness_ws_scene").string(),
                                   "--game", fixture("ws_scene.toml").string(), "--frames", "5",
                                   "--timeout-s", "120", "--display-png", "shot.png"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return run_program(argv, dir.path());
}

TEST(WsSceneProgram, SixteenByNineMatchesTheGoldenPicture) {
  ScratchFolder dir;
  const RunResult r = run_scene(dir, {"--widescreen", "16:9"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: ws_scene: drawn from x -53").size(), 1u) << r.output;
  const std::string shot = read_bytes(dir.file("shot.png"));
  const Picture got = decode_png(shot), want = decode_png(read_bytes(fixture("ws_scene_16x9.png")));
  ASSERT_EQ(want.w, 426) << "the golden picture";
  ASSERT_EQ(got.w, want.w);
  ASSERT_EQ(got.h, want.h);
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < got.rgb.size(); i++)
    if (got.rgb[i] != want.rgb[i] && differ++ == 0) first = i / 3;
  if (differ != 0) {
    const fs::path keep = fs::path(::testing::TempDir()) / "ws_scene_16x9.png";
    write_bytes(keep, shot);
    ADD_FAILURE() << differ << " channel values differ, the first at x " << first % got.w << " y " << first / got.w
                  << "; the picture is in " << keep;
  }
}

TEST(WsSceneProgram, FourThreeKeepsTheConsolePicture) {
  ScratchFolder dir;
  const RunResult r = run_scene(dir, {});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_starting(r.output, "tty: ws_scene: drawn from x 0").size(), 1u) << r.output;
  const Picture got = decode_png(read_bytes(dir.file("shot.png")));
  EXPECT_EQ(got.w, 320);
  EXPECT_EQ(got.h, 240);
}

}  // namespace
