// The game's own text translated in quorvalen-game as a player sets it up: a
// translation file in the "translations" folder beside the game's
// game.toml (here a copy of the demo's, in the test's folder). The demo's
// title screen draws its subtitle "A SMALL GAME OF OUR OWN" in pale green
// through its font, which has glyphs for ASCII only; the translation's
// Shift-JIS copy is text the font cannot draw, so the translated subtitle
// leaves the band under the title empty while the title itself is shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/frontend/program_fixture.h"
#include "tests/frontend/program_window.h"

#ifdef QV_DEMO_DIR
namespace translation_program_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::HasSubstr;

// What the top third of the window shows: the title's near-white pixels
// and the subtitle's pale green ones (0x70A070 through the white font,
// doubled by the texture blend: red and blue well below green).
struct TopThird {
  int title = 0, subtitle = 0;
};

bool read_top_third(const std::string &title, TopThird *out) {
  qvtest::program::WindowView view;
  if (!view.find(title, 1) || !view.grab(4)) return false;
  *out = TopThird{};
  for (int y = 0; y < view.height() / 3; ++y)
    for (int x = 0; x < view.width(); ++x) {
      const uint32_t p = view.pixel(x, y);
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      if (r >= 230 && g >= 230 && b >= 230) ++out->title;
      if (g >= 200 && g - r >= 20 && g - b >= 20 && r >= 150 && b >= 150) ++out->subtitle;
    }
  return true;
}

class TranslationProgram : public qvtest::program::ProgramTest {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ProgramTest::SetUp();
    install(QV_GAME_EXE, QV_OPENBIOS_ROM);
    // The demo's game.toml names its files by absolute paths, so a copy is
    // the same game; the licence file marks this folder as the game's root,
    // whose "translations" folder the program reads.
    fs::copy_file(fs::path(QV_DEMO_DIR) / "game.toml", dir_ / "game.toml");
    qvtest::write_file(dir_ / "licenses" / "quorvalen-LICENSE", "");
  }
  // The title screen, with the most of each kind of pixel seen in the top
  // third of the window. The game shows it from its first frames until
  // START is pressed, so the watch ends once the title has been seen in 20
  // pictures or the game has presented kWatchFrames frames: a load that
  // slows the program slows the watch with it. A program that ends, or
  // writes nothing for kStallSeconds, ends it early.
  TopThird watch_title_screen() {
    out_.clear();
    start({"--no-launcher", "--game", "game.toml", "--window-title", title_}, {"PSX_FRAME_REPORT_MS=500"});
    TopThird most;
    int shown = 0;
    long frames = 0;
    size_t seen_output = 0;
    for (auto progress = Clock::now(); shown < 20 && frames < kWatchFrames;) {
      read_until([](const std::string &) { return false; }, 0.25);
      if (output_ended()) {
        ADD_FAILURE() << "the program ended at frame " << frames << "\n" << out_;
        break;
      }
      if (out_.size() != seen_output) {
        seen_output = out_.size();
        progress = Clock::now();
      } else if (Clock::now() - progress > std::chrono::seconds(kStallSeconds)) {
        ADD_FAILURE() << "the program wrote nothing for " << kStallSeconds << " s, at frame " << frames << "\n"
                      << out_;
        break;
      }
      const std::vector<qvtest::program::FrameReport> reports = qvtest::program::frame_reports(out_);
      if (reports.empty()) continue;  // no frame presented yet
      frames = reports.back().frames;
      TopThird now;
      if (!read_top_third(title_, &now)) continue;
      most.title = std::max(most.title, now.title);
      most.subtitle = std::max(most.subtitle, now.subtitle);
      if (now.title >= kTitlePixels) ++shown;  // the title screen is up: keep watching it
    }
    EXPECT_EQ(interrupt(), 0) << out_;
    return most;
  }

  static constexpr int kTitlePixels = 200;  // "QUORVALEN" three times its size
  static constexpr long kWatchFrames = 1200;  // 20 s of the game at its own rate
  static constexpr int kStallSeconds = 60;
  const std::string title_ = "quorvalen translation test " + std::to_string(::getpid());
};

// Without a translation the subtitle is drawn; with one, the game is given
// the translated copy instead and the band under the title stays empty.
TEST_F(TranslationProgram, ATranslationFileReplacesTheTextTheGameDraws) {
  const TopThird plain = watch_title_screen();
  ASSERT_GE(plain.title, kTitlePixels) << "the title screen was not seen\n" << out_;
  ASSERT_GE(plain.subtitle, 40) << "the untranslated subtitle was not seen\n" << out_;

  // "A SMALL GAME OF OUR OWN" in ASCII, translated to "A".
  qvtest::write_file(dir_ / "translations" / "demo.toml",
                     "[[entry]]\nsrc_hex = \"4120534d414c4c2047414d45204f46204f5552204f574e\"\nen = \"A\"\n");
  const TopThird translated = watch_title_screen();
  EXPECT_THAT(out_, HasSubstr("[xlate] loaded 1 entries + 0 glyph-labels + 0 vram-patches + 0 msg-inplace from 1 file(s) in " +
                              (dir_ / "translations").string() + " (lang=en apply=on)\n"));
  ASSERT_GE(translated.title, kTitlePixels) << "the title screen was not seen\n" << out_;
  EXPECT_EQ(translated.subtitle, 0) << "the subtitle was drawn untranslated";
}

}  // namespace translation_program_test
#endif
