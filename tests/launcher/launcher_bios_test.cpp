// tests/launcher/launcher_bios_test.cpp — the BIOS status check and choice
// flow against a fake host check, and the sidecar files the choices write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_sidecars.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_bios_test {

using namespace launcher_test;
namespace fs = std::filesystem;

// The fake check answers by the file name: "good" usable, "prep" needs a
// preparation, "bad" refused with a sentence, "fail" the check fails, and
// the empty path is OpenBIOS.
int g_checks = 0;
// The disc path most recently handed to the extended check; a test overwrites it before the step
// it wants to observe.
std::string g_content_seen;
// Returning 0 says that the check itself failed, while 1 says that the verdict is in out. Only the
// fields that apply are written and the rest stay as the caller set them. Names match by
// substring, so good2.bin counts as good.
int fake_bios_verify(const char *path, VelderLauncherCBiosVerify *out) {
  ++g_checks;
  const std::string name = fs::path(path).filename().string();
  // Leaves before out is touched, so the caller has nothing but the return value to go by.
  if (name.find("fail") != std::string::npos) return 0;
  if (name.find("good") != std::string::npos || name.empty()) out->ok = 1;
  if (name.find("prep") != std::string::npos) out->needs_prepare = 1;
  if (name.find("bad") != std::string::npos) std::strcpy(out->text, "Bad image.");
  return 1;
}
// Notes the disc path and then answers exactly as the plain check does. Copying into a std::string
// requires content to be non-null, so "no disc" has to arrive as an empty text.
int fake_bios_verify_ex(void *, const char *path, const char *content, VelderLauncherCBiosVerify *out) {
  g_content_seen = content;
  return fake_bios_verify(path, out);
}

// Fixture that builds models around the fake check. info is a member and not a local of with_bios,
// so the address given to make_model stays valid after with_bios returns. folder stands above the
// file members, whose initializers write into it.
class BiosFlow : public ::testing::Test {
 protected:
  // Resets info from scratch on every call, so a change a test makes to info has to come after
  // this call and needs another make_model to reach a model.
  std::unique_ptr<LauncherModel> with_bios(const std::string &bios) {
    info = psx_game();
    info.bios_offered = 1;
    info.bios_verify = fake_bios_verify;
    VelderLauncherCSettings s = plain_settings();
    std::snprintf(s.bios_path, sizeof s.bios_path, "%s", bios.c_str());
    auto m = make_model(&s, &info);
    // Cleared after the model is built, so that checks run during the build are not counted and
    // g_checks tells what the pick alone caused.
    g_checks = 0;
    return m;
  }
  WorkFolder folder;
  VelderLauncherCGameInfo info;
  const std::string good = folder.write("good.bin", "g"), good2 = folder.write("good2.bin", "g"),
                    prep = folder.write("prep.bin", "p"), bad = folder.write("bad.bin", "b"),
                    fail = folder.write("fail.bin", "f");
};

TEST_F(BiosFlow, Picks) {
  std::string upper = good;
  // The whole path is changed, folders included, so on a file system that respects case it names
  // no file. The cast matters because toupper is undefined for negative char values.
  for (char &ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char *what;
    std::string start, pick;
    int checks;
    std::string path;
    const char *sentence;
    bool confirm_open, rejected;
  };
  // The number of checks separates the outcomes: 0 when the pick equals the present choice, 1 when
  // it is refused or left pending, 2 when it is taken. For a refused or pending image the expected
  // path is still the starting one.
  const Case kCases[] = {
      {"the same file in other case", good, upper, 0, good, "", false, false},
      {"OpenBIOS again", "", "", 0, "", "Using OpenBIOS.", false, false},
      {"back to OpenBIOS", good, "", 2, "", "Using OpenBIOS.", false, false},
      {"a usable image", "", good2, 2, good2, "", false, false},
      {"a refused image", good, bad, 1, good, "Bad image.", false, true},
      {"a failed check is pending", good, fail, 1, good, "BIOS verification failed.", true, false},
      {"an image to prepare", good, prep, 1, good,
       "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).",
       true, false},
  };
  for (const Case &c : kCases) {
    auto m = with_bios(c.start);
    launcher_model_request_bios_path(m.get(), c.pick.c_str());
    EXPECT_EQ(g_checks, c.checks) << c.what;
    EXPECT_EQ(std::string(m->settings.bios_path), c.path) << c.what;
    EXPECT_STREQ(m->bios_status_text, c.sentence) << c.what;
    EXPECT_EQ(m->bios_confirm_open, c.confirm_open) << c.what;
    EXPECT_EQ(m->bios_rejected, c.rejected) << c.what;
  }
}

TEST_F(BiosFlow, AcceptingAPendingImageOutsideSetupKeepsTheChoice) {
  auto m = with_bios(good);
  // The pick goes to pending_bios_path and settings.bios_path is left alone until the question is
  // answered.
  launcher_model_request_bios_path(m.get(), prep.c_str());
  ASSERT_TRUE(m->bios_confirm_open);
  EXPECT_EQ(std::string(m->pending_bios_path), prep);
  // Accepting merely closes the question here. The path never moved away from the good image, so
  // there is no previous one to save and bios_ok still holds.
  launcher_model_bios_confirm_accept(m.get());
  EXPECT_FALSE(m->bios_confirm_open);
  EXPECT_EQ(std::string(m->settings.bios_path), good);
  EXPECT_FALSE(m->previous_bios_saved);
  EXPECT_TRUE(m->bios_ok);
  // Asks again for the same image to get back to the pending state, this time to leave it by
  // cancelling, which must also empty pending_bios_path.
  launcher_model_request_bios_path(m.get(), prep.c_str());
  launcher_model_bios_confirm_cancel(m.get());
  EXPECT_STREQ(m->pending_bios_path, "");
  EXPECT_EQ(std::string(m->settings.bios_path), good);
}

TEST_F(BiosFlow, StatusAndThePlayGate) {
  const std::string disc = folder.write("Kesto.cue", "x");
  struct Case {
    const char *what;
    std::string bios;
    bool offered;
    bool ok, needs_prepare, blocks;
  };
  const Case kCases[] = {
      {"usable", good, true, true, false, false},
      {"needs a preparation", prep, true, false, true, true},
      {"refused", bad, true, false, false, true},
      {"OpenBIOS", "", true, true, false, false},
      {"not offered", bad, false, true, false, false},
  };
  for (const Case &c : kCases) {
    auto m = with_bios(c.bios);
    // with_bios switches the offer on, so this case turns it off and builds a second model from
    // the same settings. The image is the refused one, which shows that its verdict no longer
    // counts.
    if (!c.offered) {
      info.bios_offered = 0;
      VelderLauncherCSettings s = m->settings;
      m = make_model(&s, &info);
    }
    // A disc is set in each case, so that the gate is asked in the state in which a player could
    // press PLAY.
    launcher_model_set_rom(m.get(), disc.c_str());
    EXPECT_EQ(m->bios_ok, c.ok) << c.what;
    EXPECT_EQ(m->bios_needs_prepare, c.needs_prepare) << c.what;
    EXPECT_EQ(launcher_model_bios_blocks_play(m.get()), c.blocks) << c.what;
  }
  // Without either check: the file's presence decides.
  info = psx_game();
  // Starting over from psx_game() also drops the fake check that with_bios had put into info.
  info.bios_offered = 1;
  const struct {
    std::string path;
    bool ok;
    const char *sentence;
  } kNoCheck[] = {{"", true, "Using OpenBIOS."}, {good, true, ""}, {"/nowhere/x.bin", false, "BIOS file not found."}};
  // The empty path passes without any file because it means OpenBIOS. A file that exists passes
  // with no sentence, and a path to nothing is reported.
  for (const auto &c : kNoCheck) {
    VelderLauncherCSettings s = plain_settings();
    std::snprintf(s.bios_path, sizeof s.bios_path, "%s", c.path.c_str());
    auto m = make_model(&s, &info);
    EXPECT_EQ(m->bios_ok, c.ok) << c.path;
    EXPECT_STREQ(m->bios_status_text, c.sentence) << c.path;
  }
  // The check that takes the disc path is run again when the disc changes.
  info.bios_verify_ex = fake_bios_verify_ex;
  auto m = make_model(nullptr, &info);
  // A marker that is no disc path: if set_rom did not run the check again, the comparison would
  // still find "x".
  g_content_seen = "x";
  launcher_model_set_rom(m.get(), disc.c_str());
  EXPECT_EQ(g_content_seen, disc);
}

TEST_F(BiosFlow, SidecarsFollowTheChoice) {
  auto m = with_bios("");
  const std::string out_dir = folder.file("out");
  fs::create_directories(out_dir);
  // The output is a file path, and the sidecar goes into its folder. "game" itself is not created;
  // the folder has to exist.
  std::snprintf(m->prepared_output_path, sizeof m->prepared_output_path, "%s/game", out_dir.c_str());
  launcher_model_request_bios_path(m.get(), good.c_str());
  // The choice is written to three places: the work folder, the program's folder and the folder of
  // the prepared output.
  const std::string where[] = {folder.file("bios.cfg"), folder.program_file("bios.cfg"), out_dir + "/bios.cfg"};
  for (const std::string &file : where) EXPECT_EQ(host_input_test::read_file(file), good + "\n") << file;
  launcher_model_request_bios_path(m.get(), "");
  for (const std::string &file : where) EXPECT_FALSE(fs::exists(file)) << "OpenBIOS removes " << file;
}

TEST_F(BiosFlow, DiscSetSidecar) {
  const std::string two = folder.write("Game (Disc 2).cue", "x");
  // file() gives just a path, so disc 1 is listed in the roster without existing on disk.
  const std::string missing_one = folder.file("Game (Disc 1).cue");
  const VelderLauncherCDisc roster[2] = {{0, nullptr, missing_one.c_str()}, {0, nullptr, two.c_str()}};
  info = psx_game();
  info.disc_roster = roster;
  info.disc_count = 2;
  auto m = make_model(nullptr, &info);
  // The index counts from 0, so this selects disc 2, the one that is present, and makes it the
  // content that rom.cfg names.
  launcher_model_select_disc(m.get(), 1);
  lm_persist_setup_sidecars(m.get());
  // The line number is the disc's place in the set: without the empty first line, disc 2 would be
  // read back as disc 1.
  EXPECT_EQ(host_input_test::read_file("disc.cfg"), "\n" + two + "\n") << "an absent disc is an empty line";
  EXPECT_EQ(host_input_test::read_file("rom.cfg"), two + "\n");
  fs::remove(two);
  lm_persist_setup_sidecars(m.get());
  // With disc 2 removed as well, the roster offers no present file. The path selected earlier is
  // written by itself, with no empty line to hold a place before it.
  EXPECT_EQ(host_input_test::read_file("disc.cfg"), two + "\n") << "no disc present: the content path";
}

// Holds copies of what the host callbacks received, so the checks do not depend on how long the
// launcher's pointers stay valid.
struct Persisted {
  std::string rom, bios;
  std::vector<std::string> discs;
};
// A global, because the callbacks are plain function pointers and a lambda that captures cannot be
// converted to one.
Persisted g_persisted;

TEST_F(BiosFlow, AHostThatKeepsTheChoiceGetsItHandedOver) {
  info = psx_game();
  info.bios_offered = 1;
  // With this set, the choice goes to the callbacks and no bios.cfg appears in the work folder.
  info.host_persists_paths = 1;
  info.persist_paths = [](void *, const char *rom, const char *bios) {
    g_persisted.rom = rom;
    g_persisted.bios = bios;
  };
  // Each entry is turned into a std::string, which a null pointer would not allow; the absent disc
  // therefore has to come as an empty text.
  info.persist_disc_set = [](void *, const char *const *paths, int count, const char *bios) {
    g_persisted.discs.assign(paths, paths + count);
    g_persisted.bios = bios;
  };
  auto m = make_model(nullptr, &info);
  launcher_model_request_bios_path(m.get(), good.c_str());
  EXPECT_EQ(g_persisted.bios, good);
  // No disc has been chosen yet, and the callback is given an empty text instead of a null
  // pointer.
  EXPECT_EQ(g_persisted.rom, "");
  EXPECT_FALSE(fs::exists("bios.cfg"));
  const std::string a = folder.write("a.cue", "x");
  const VelderLauncherCDisc roster[2] = {{0, nullptr, a.c_str()}, {0, nullptr, "/nowhere/b.cue"}};
  info.disc_roster = roster;
  info.disc_count = 2;
  m = make_model(nullptr, &info);
  lm_persist_setup_sidecars(m.get());
  // Both entries are handed over although one file is missing, so a position in the list still
  // tells the disc.
  EXPECT_EQ(g_persisted.discs, (std::vector<std::string>{a, ""})) << "an absent disc is an empty text";
}

// rom.cfg and disc.cfg are the player's to edit: a line naming a FIFO (or
// rom.cfg being one) is passed over at once instead of waiting on the UI
// thread for a writer that never comes. The model is built on a thread of
// its own and given a few seconds; a model still waiting is released by
// opening the FIFO's other end.
TEST(LauncherSidecars, AFifoInTheSidecarsNeverBlocksTheLauncher) {
  struct Case {
    const char *what, *fifo, *cfg;  // cfg: the sidecar's line ("" when the sidecar is the FIFO)
  };
  // In the first two cases an ordinary sidecar holds the FIFO's path; in the third the sidecar
  // itself is the FIFO, which is why cfg is empty there.
  const Case kCases[] = {
      {"rom.cfg names a FIFO", "pipe.cue", "rom.cfg"},
      {"disc.cfg names a FIFO", "pipe.bin", "disc.cfg"},
      {"rom.cfg is a FIFO", "rom.cfg", ""},
  };
  for (const Case &c : kCases) {
    WorkFolder folder;
    const std::string fifo = folder.file(c.fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << c.what;
    // Skipped when the sidecar is the FIFO: opening it for writing would make the test itself wait
    // for a reader.
    if (c.cfg[0]) folder.write(c.cfg, fifo + "\n");
    VelderLauncherCGameInfo info = psx_game();
    info.disc_verify = accept_any_disc;
    const VelderLauncherCSettings settings = plain_settings();
    std::unique_ptr<LauncherModel> m;
    // The only state both threads touch while the build runs. m is a plain pointer, which this
    // thread does not read until join() has returned.
    std::atomic<bool> done{false};
    std::thread build([&] {
      m = make_model(&settings, &info);
      done = true;
    });
    // Waits up to 300 times 10 ms, about three seconds, and stops as soon as the model is built.
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An EXPECT and not an ASSERT: returning here would destroy a thread that is still joinable,
    // which ends the whole test program.
    EXPECT_TRUE(done) << c.what << ": the launcher waits on the FIFO";
    // Each open of the FIFO that waits is let go (the reader then reads an
    // empty file), for as long as the model keeps opening it.
    for (int i = 0; i < 1000 && !done; ++i) {
      // With O_NONBLOCK, opening for writing fails at once while no reader has the FIFO open, so
      // this loop cannot get stuck. When a reader is waiting, the open releases it and the close
      // gives it the end of the file.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Has to come before m is read: the join makes the other thread's assignment visible here and
    // ends its use of info and settings.
    build.join();
    EXPECT_EQ(m->content_selected, 0) << c.what;
    EXPECT_STREQ(m->content_size_text, "--") << c.what;
  }
  // Picked by hand, a FIFO is no disc: the host's check is not asked (it
  // would wait on it) and PLAY stays off.
  WorkFolder folder;
  const std::string fifo = folder.file("picked.cue");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  VelderLauncherCGameInfo info = psx_game();
  info.disc_verify = accept_any_disc;
  const VelderLauncherCSettings settings = plain_settings();
  auto m = make_model(&settings, &info);
  // Runs on the test's own thread without a time limit, so the call has to return by itself for
  // the checks to be reached.
  launcher_model_set_rom(m.get(), fifo.c_str());
  EXPECT_STREQ(m->content_size_text, "--");
  EXPECT_EQ(m->disc_identity.status, 0);
  EXPECT_FALSE(launcher_model_can_launch(m.get()));
}

TEST(LauncherSidecars, CachedPaths) {
  WorkFolder folder;
  const std::string rom = folder.write("game.sfc", "x");
  // The line ends as on Windows; if the carriage return stayed in the path, no such file would be
  // found.
  folder.write("rom.cfg", rom + "\r\n");
  char out[1024];
  ASSERT_TRUE(lm_try_cached_rom_name("rom.cfg", out, sizeof out));
  EXPECT_EQ(std::string(out), rom);
  // A line naming a missing file is passed over for the program's folder.
  folder.write("disc.cfg", "/nowhere/x.cue\n");
  // The same name in the program's folder is the second place looked at, reached because the first
  // file's path leads nowhere.
  folder.write("program/disc.cfg", rom + "\n");
  ASSERT_TRUE(lm_try_cached_rom_name("disc.cfg", out, sizeof out));
  EXPECT_EQ(std::string(out), rom);
  EXPECT_FALSE(lm_try_cached_rom_name("none.cfg", out, sizeof out));

  struct Case {
    const char *folder, *name;
    int ok;
    const char *path;
  };
  // The folder is put in front of a bare name only. A slash, a backslash or a colon in the name
  // marks it as a path and it is passed on unchanged, so "sub/rom.cfg" does not become
  // "/p/sub/rom.cfg". An empty or null folder leaves the name as it is, and an empty name fails
  // and empties the output.
  const Case kCases[] = {{"/p", "rom.cfg", 1, "/p/rom.cfg"},     {"/p", "sub/rom.cfg", 1, "sub/rom.cfg"},
                         {"/p", "C:rom.cfg", 1, "C:rom.cfg"},     {"", "rom.cfg", 1, "rom.cfg"},
                         {nullptr, "a\\b.cfg", 1, "a\\b.cfg"},   {"/p", "", 0, ""}};
  for (const Case &c : kCases) {
    char path[64];
    EXPECT_EQ(lm_cache_candidate_path(c.folder, c.name, path, sizeof path), c.ok) << c.name;
    EXPECT_STREQ(path, c.path) << c.name;
  }
  // Just the part after the last separator is compared, ignoring case. "/x/" has nothing after its
  // separator and so matches no name.
  EXPECT_TRUE(lm_same_cache_name("/x/ROM.CFG", "rom.cfg"));
  EXPECT_FALSE(lm_same_cache_name("/x/", "rom.cfg"));
  EXPECT_FALSE(lm_same_cache_name("disc.cfg", "rom.cfg"));
  // The PlayStation profile's name, in any letter case, and nothing longer
  // or shorter.
  const std::pair<const char *, int> kProfileNames[] = {{"psx", 1}, {"PSX", 1}, {"pSx", 1}, {"psx2", 0}, {"ps", 0},
                                                       {"", 0},    {nullptr, 0}};
  for (const auto &[text, psx] : kProfileNames) EXPECT_EQ(lps_streq_ci(text), psx) << (text ? text : "null");

  unsigned char *data = nullptr;
  // Preset to 7, so that the 0 expected below proves the size was written.
  size_t size = 7;
  ASSERT_TRUE(lm_read_whole_file(folder.write("empty", "").c_str(), &data, &size));
  EXPECT_EQ(size, 0u);
  // An empty file still succeeds with a buffer, so a null pointer cannot be used to mean "empty".
  // The caller owns the buffer and releases it with free.
  EXPECT_NE(data, nullptr);
  std::free(data);
  EXPECT_FALSE(lm_read_whole_file("/nowhere/x", &data, &size));
  EXPECT_TRUE(lm_copy_file(rom.c_str(), folder.file("copy.sfc").c_str()));
  EXPECT_EQ(host_input_test::read_file(folder.file("copy.sfc")), "x");
}

TEST(LauncherSidecars, CartridgeRomCache) {
  WorkFolder folder;
  const std::string rom = folder.write("game.sfc", "x");
  VelderLauncherCGameInfo info;
  // Zeroing leaves the callbacks null and the expected CRC switched off, so the first half of the
  // test runs without any verification.
  std::memset(&info, 0, sizeof info);
  info.system_name = "SUPER NINTENDO";
  info.content_cache_file = "last.txt";
  auto m = make_model(nullptr, &info, rom.c_str());
  launcher_model_commit(m.get(), nullptr);
  EXPECT_EQ(host_input_test::read_file("last.txt"), rom + "\n") << "no expectation: any content is kept";
  EXPECT_EQ(host_input_test::read_file(folder.program_file("last.txt")), rom + "\n");
  // Removes the first commit's file, so that finding it after the second commit would mean it had
  // been written again.
  fs::remove("last.txt");
  // The expected value itself stays at the zero left by memset, which is not the CRC-32 of the
  // one-byte file.
  info.has_expected_crc32 = 1;  // a CRC the file does not have
  m = make_model(nullptr, &info, rom.c_str());
  launcher_model_commit(m.get(), nullptr);
  EXPECT_FALSE(fs::exists("last.txt")) << "unverified content is not remembered";
}

}  // namespace
