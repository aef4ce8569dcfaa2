// Where the capture file of run-time loaded code goes: the environment, then
// .quorvalen.env / .env files beside the game's configuration, beside the
// executable and above it, then beside the executable.
#include <gtest/gtest.h>

#include <string>

#include "frontend/code/overlay_capture_path.h"
#include "frontend_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder with a game folder and an executable folder in separate
// branches, so a path in the result shows which side decided it.
class CapturePath : public qvtest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    game_ = dir_ / "game";
    // Two parent folders lie between the executable and the temporary folder, so the upward search
    // has ancestors a test can fill with files.
    exe_ = dir_ / "up2" / "up1" / "exe";
    fs::create_directories(game_);
    fs::create_directories(exe_);
  }
  // The last argument becomes a folder name below a capture root. It plays no part when
  // PSX_OVERLAY_CAPTURES names the file itself.
  fs::path resolve() { return resolve_overlay_capture_path(game_, exe_, "kesto"); }
  fs::path game_, exe_;
  // A null value keeps the variable unset while the fixture lives, so the shell that starts the
  // tests cannot decide a result. A ScopedEnv inside a test covers it for one block only.
  qvtest::ScopedEnv captures_{"PSX_OVERLAY_CAPTURES", nullptr};
  qvtest::ScopedEnv root_{"PSX_OVERLAY_CAPTURE_ROOT", nullptr};
};

TEST_F(CapturePath, FromTheEnvironment) {
  EXPECT_EQ(resolve(), exe_ / "overlay_captures.json") << "nothing set";

  {
    qvtest::ScopedEnv c("PSX_OVERLAY_CAPTURES", "caps/x.json");
    EXPECT_EQ(resolve(), game_ / "caps" / "x.json");
    // The test never makes this folder: resolving the path also creates the parent folder of the
    // capture file.
    EXPECT_TRUE(fs::is_directory(game_ / "caps"));
  }
  {
    // The value is shared/./deep/../y.json under the temporary folder. The dot goes and deep/..
    // cancels out, which leaves shared/y.json.
    const std::string abs = (dir_ / "shared" / "." / "deep" / ".." / "y.json").string();
    qvtest::ScopedEnv c("PSX_OVERLAY_CAPTURES", abs.c_str());
    EXPECT_EQ(resolve(), dir_ / "shared" / "y.json") << "an absolute value, normalised";
  }
  {
    const std::string abs = (dir_ / "cap").string();
    qvtest::ScopedEnv r("PSX_OVERLAY_CAPTURE_ROOT", abs.c_str());
    EXPECT_EQ(resolve(), dir_ / "cap" / "kesto" / "overlay_captures.json");
    EXPECT_TRUE(fs::is_directory(dir_ / "cap" / "kesto"));
  }
  {
    qvtest::ScopedEnv r("PSX_OVERLAY_CAPTURE_ROOT", "rel");
    EXPECT_EQ(resolve(), game_ / "rel" / "kesto" / "overlay_captures.json") << "a relative root is the game's";
  }
  {
    // An empty variable counts as unset: the files are searched.
    qvtest::write_file(game_ / ".env", "PSX_OVERLAY_CAPTURES=from_file.json\n");
    qvtest::ScopedEnv c("PSX_OVERLAY_CAPTURES", "");
    EXPECT_EQ(resolve(), game_ / "from_file.json");
    // The empty PSX_OVERLAY_CAPTURES is still in force here, and .env still names from_file.json.
    // A root from the environment therefore beats even a capture file named in a configuration
    // file.
    qvtest::ScopedEnv r("PSX_OVERLAY_CAPTURE_ROOT", "envroot");
    EXPECT_EQ(resolve(), game_ / "envroot" / "kesto" / "overlay_captures.json") << "the environment wins";
  }
}

TEST_F(CapturePath, FromConfigurationFiles) {
  struct Row {
    const char *what;
    std::vector<std::pair<std::string, std::string>> files;  // path under the temp folder, text
    std::string expected;                                      // under the temp folder
  };
  // A relative value is anchored on the folder of the file that holds it. In the first row
  // up2/.quorvalen.env says shared, so the result lies in up2/shared and not beside the
  // executable.
  const Row rows[] = {
      {"a root two folders above the executable, blanks and an apostrophe pair",
       {{"up2/.quorvalen.env", "# shared captures\nPSX_OVERLAY_CAPTURE_ROOT = 'shared'\n"}},
       "up2/shared/kesto/overlay_captures.json"},
      {"a .env beside the game without the keys, then the executable's file decides",
       {{"game/.env", "OTHER=1\npsx_overlay_captures=lower.json\n"},
        {"up2/up1/exe/.quorvalen.env", "PSX_OVERLAY_CAPTURES=\"beside.json\"\n"}},
       "up2/up1/exe/beside.json"},
      {"the game's files win over the executable's",
       {{"game/.quorvalen.env", "PSX_OVERLAY_CAPTURES=game.json\n"},
        {"up2/up1/exe/.quorvalen.env", "PSX_OVERLAY_CAPTURES=exe.json\n"}},
       "game/game.json"},
      {".quorvalen.env before .env beside the game",
       {{"game/.env", "PSX_OVERLAY_CAPTURES=env.json\n"}, {"game/.quorvalen.env", "PSX_OVERLAY_CAPTURES=qv.json\n"}},
       "game/qv.json"},
      {"the executable's folder wins over its ancestors",
       {{"up2/.quorvalen.env", "PSX_OVERLAY_CAPTURES=far.json\n"},
        {"up2/up1/exe/.quorvalen.env", "PSX_OVERLAY_CAPTURES=near.json\n"}},
       "up2/up1/exe/near.json"},
      {"no .env is read outside the game's folder",
       {{"up2/up1/exe/.env", "PSX_OVERLAY_CAPTURES=nope.json\n"}},
       "up2/up1/exe/overlay_captures.json"},
      {"captures win over a root in one file, whichever comes first",
       {{"game/.env", "PSX_OVERLAY_CAPTURES=c.json\nPSX_OVERLAY_CAPTURE_ROOT=r\n"}},
       "game/c.json"},
      {"a later line overrides an earlier one",
       {{"game/.env", "PSX_OVERLAY_CAPTURES=first.json\nPSX_OVERLAY_CAPTURES=second.json\n"}},
       "game/second.json"},
      {"comments, lines without '=' and a lower-case key are skipped",
       {{"game/.env", "#PSX_OVERLAY_CAPTURES=x\nPSX_OVERLAY_CAPTURES\npsx_overlay_captures=y\n"}},
       "up2/up1/exe/overlay_captures.json"},
      {"a quote on one side only is kept",
       {{"game/.env", "PSX_OVERLAY_CAPTURES='half.json\n"}},
       "game/'half.json"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // All rows share one temporary folder, so a file left by the row before could decide this one.
    // A row that uses a new path needs that path in this list too; removing a missing file does no
    // harm.
    for (const char *f : {"game/.env", "game/.quorvalen.env", "up2/.quorvalen.env", "up2/up1/exe/.quorvalen.env",
                          "up2/up1/exe/.env"})
      fs::remove(dir_ / f);
    for (const auto &[path, text] : r.files) qvtest::write_file(dir_ / path, text);
    EXPECT_EQ(resolve(), (dir_ / r.expected).lexically_normal());
  }
}

TEST_F(CapturePath, AFolderThatCannotBeMadeFallsBackBesideTheExecutable) {
  // A regular file in a parent's place makes creating the folder fail for every user, which
  // withdrawn write permission would not do for root.
  qvtest::write_file(dir_ / "blocker", "a file where a folder should be");
  const std::string abs = (dir_ / "blocker" / "sub" / "x.json").string();
  qvtest::ScopedEnv c("PSX_OVERLAY_CAPTURES", abs.c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(resolve(), exe_ / "overlay_captures.json");
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  // The system's own error text after the colon is left open.
  EXPECT_EQ(err.rfind("quorvalen: cannot create overlay capture store " + (dir_ / "blocker" / "sub").string() + ": ",
                      0),
            0u)
      << err;
}

}  // namespace
