// tests/launcher/launcher_jobs_test.cpp — the PLAY gate, the setup gates and
// the background job worker driven by fake host callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "launcher/files/launcher_hash.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_gates.h"
#include "launcher/model/model_jobs.h"
#include "tests/launcher/launcher_test_util.h"

namespace launcher_jobs_test {

using namespace launcher_test;

// The verdict the next check returns: 1 accepts the disc, 2 accepts it with a warning, 3 refuses
// it. It is global because the callback is a plain function.
int g_disc_status = 1;
int status_disc_verify(const char *, VelderLauncherCDiscVerify *out) {
  out->status = g_disc_status;
  out->netplay_match = 1;
  // Returns 1 even for a refused disc: the verdict travels in the status field, not in the return
  // value.
  return 1;
}

TEST(LauncherGates, Play) {
  WorkFolder folder;
  const std::string disc = folder.write("Kesto.cue", "x");
  const std::string rom = folder.write("game.sfc", "ROM!");
  // Computed from the same four bytes as the file, so the matching case cannot drift from its
  // contents.
  const uint32_t rom_crc = velderui_crc32_compute("ROM!", 4);
  struct Case {
    const char *what;
    bool cartridge;
    // Changes the host's info before the model is made from it; the other function changes the
    // finished model.
    std::function<void(VelderLauncherCGameInfo &)> host;
    std::function<void(LauncherModel &)> after;
    int disc_status;
    bool play;
  };
  const Case kCases[] = {
      {"an accepted disc", false, [](auto &) {}, [](auto &) {}, 1, true},
      {"a disc accepted with a warning", false, [](auto &) {}, [](auto &) {}, 2, true},
      {"a refused disc", false, [](auto &) {}, [](auto &) {}, 3, false},
      {"no content", false, [](auto &) {}, [](LauncherModel &m) { launcher_model_set_rom(&m, nullptr); }, 1, false},
      {"an unusable BIOS", false, [](auto &i) { i.bios_offered = 1; }, [](LauncherModel &m) { m.bios_ok = 0; }, 1,
       false},
      {"a BIOS row with a usable BIOS", false, [](auto &i) { i.bios_offered = 1; }, [](auto &) {}, 1, true},
      {"a job runs", false, [](auto &) {}, [](LauncherModel &m) { m.job_running = 1; }, 1, false},
      {"a cartridge without expectations", true, [](auto &) {}, [](auto &) {}, 1, true},
      {"a cartridge with a matching CRC", true,
       [rom_crc](auto &i) {
         i.has_expected_crc32 = 1;
         i.expected_crc32 = rom_crc;
       },
       [](auto &) {}, 1, true},
      {"a cartridge with another CRC", true,
       [rom_crc](auto &i) {
         i.has_expected_crc32 = 1;
         // Flipping the lowest bit gives a sum that is certain to differ from the file's.
         i.expected_crc32 = rom_crc ^ 1;
       },
       [](auto &) {}, 1, false},
      {"patching on without a patch file", true, [](auto &i) { i.rom_patch_offered = 1; },
       [](LauncherModel &m) { m.settings.rom_patch_enabled = 1; }, 1, false},
  };
  for (const Case &c : kCases) {
    // Set before the model is made, so that whenever the verdict is asked for it is this case's.
    g_disc_status = c.disc_status;
    VelderLauncherCGameInfo info = psx_game();
    if (c.cartridge) {
      // A cartridge starts from an empty info, without the disc game's fields. The disc callback
      // is set after this, as clearing would wipe it, and the case's own changes come last.
      std::memset(&info, 0, sizeof info);
      info.system_name = "SUPER NINTENDO";
    }
    info.disc_verify = status_disc_verify;
    c.host(info);
    auto m = make_model(nullptr, &info, c.cartridge ? rom.c_str() : disc.c_str());
    c.after(*m);
    EXPECT_EQ(launcher_model_can_launch(m.get()), c.play) << c.what;
  }
}

TEST(LauncherGates, Setup) {
  WorkFolder folder;
  const std::string one = folder.write("Game (Disc 1).cue", "x");
  const std::string three = folder.write("Game (Disc 3).cue", "x");
  const std::string bios = folder.write("retail.bin", "b");
  // The second disc's file does not exist, and that alone makes the set incomplete.
  const VelderLauncherCDisc roster[3] = {{0, nullptr, one.c_str()}, {0, nullptr, "/nowhere/Game (Disc 2).cue"},
                                         {0, nullptr, three.c_str()}};
  VelderLauncherCGameInfo info = psx_game();
  info.setup_mode = 1;
  info.bios_offered = 1;
  info.bios_verify = [](const char *, VelderLauncherCBiosVerify *out) {
    // The BIOS is found but still has to be prepared, which is what makes the regeneration step
    // necessary.
    out->needs_prepare = 1;
    return 1;
  };
  // Being present is enough: this test asks only the gates and starts no job.
  info.prepare_disc = [](const char *, char *, size_t, char *, size_t) { return 0; };
  info.disc_roster = roster;
  info.disc_count = 3;
  VelderLauncherCSettings s = plain_settings();
  std::snprintf(s.bios_path, sizeof s.bios_path, "%s", bios.c_str());
  auto m = make_model(&s, &info, one.c_str());
  EXPECT_TRUE(launcher_model_setup_needs_bios_regen(m.get()));
  // The blocker is one sentence, so its order matters. The second disc is missing throughout, yet
  // below a running job is named ahead of it, and so is the lack of any selected disc.
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Locate every disc of the set first");
  EXPECT_FALSE(launcher_model_can_start_bios_regen(m.get()));
  EXPECT_FALSE(launcher_model_can_finish_setup(m.get()));
  EXPECT_TRUE(launcher_model_setup_media_confirm_only(m.get()));
  EXPECT_TRUE(launcher_model_can_advance_toolchain(m.get())) << "no build-tools step";
  // Only the flag is set, with no worker behind it, so it can be taken back by hand.
  m->job_running = 1;
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Wait for the current job to finish");
  m->job_running = 0;
  launcher_model_set_rom(m.get(), nullptr);
  EXPECT_STREQ(launcher_model_setup_bios_regen_blocker(m.get()), "Select a disc image first");

  // Outside setup mode nothing of this applies.
  info.setup_mode = 0;
  m = make_model(&s, &info, one.c_str());
  EXPECT_FALSE(launcher_model_setup_needs_bios_regen(m.get()));
  // Null means that nothing blocks; it is not an empty sentence.
  EXPECT_EQ(launcher_model_setup_bios_regen_blocker(m.get()), nullptr);
  EXPECT_FALSE(launcher_model_setup_media_confirm_only(m.get()));
}

// A fake host job: reports its progress, then waits until the test lets it
// finish with the outcome the test chose.
struct FakeJob {
  // Atomic because the test and the job's worker thread use them at the same time. The plain
  // fields below are chosen before a job starts and are read by it only after the release.
  std::atomic<bool> second_report{false}, release{false};
  std::atomic<int> calls{0};
  bool ok = true;
  std::string output = "/out/game", error;
};
FakeJob *g_job = nullptr;

int fake_build(const char *, char *output, size_t output_size, char *error, size_t error_size,
               VelderLauncherProgressFn progress, void *job) {
  // Counts the starts, so a test can tell that a second request did not reach the host.
  ++g_job->calls;
  progress(job, 0.5f, "Halfway");
  while (!g_job->second_report && !g_job->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A progress of -1 and no text both mean "no change" to what is shown.
  progress(job, -1.0f, nullptr);
  while (!g_job->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Output and error are both filled in, whatever the outcome; the return value says whether the
  // job succeeded.
  std::snprintf(output, output_size, "%s", g_job->output.c_str());
  std::snprintf(error, error_size, "%s", g_job->error.c_str());
  return g_job->ok;
}

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_job = &job;
    info = psx_game();
    info.setup_mode = 1;
    // One function serves as both callbacks, since the two share a signature.
    info.rebuild = fake_build;
    info.prepare_disc_progress = fake_build;
    disc = folder.write("Kesto.cue", "x");
  }
  void TearDown() override {
    job.release = true;
    g_job = nullptr;
  }
  // Polls until the job ends (bounded).
  void finish(LauncherModel *m) {
    job.release = true;
    // Polling is what carries the worker's outcome into the model and ends the job. Five thousand
    // rounds of at least a millisecond allow about five seconds or more.
    for (int i = 0; i < 5000 && m->job_running; ++i) {
      launcher_model_poll_prepare_disc(m);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A failed ASSERT leaves only this helper; the test that called it goes on with its own
    // checks.
    ASSERT_FALSE(m->job_running);
  }
  WorkFolder folder;
  FakeJob job;
  VelderLauncherCGameInfo info;
  std::string disc;
};

TEST_F(Jobs, ARebuildReportsItsProgressAndItsOutcome) {
  auto m = make_model(nullptr, &info, disc.c_str());
  launcher_model_start_rebuild(m.get());
  ASSERT_TRUE(m->job_running);
  EXPECT_STREQ(m->job_status_line, "Building game\xE2\x80\xA6");
  // Neither a second rebuild nor a disc preparation may start while the first job runs; the count
  // of calls at the end proves it.
  launcher_model_start_rebuild(m.get());
  launcher_model_start_prepare_disc(m.get(), disc.c_str());
  // The report comes from another thread at no fixed time, so the test polls until the text shows
  // and gives up after the bound.
  for (int i = 0; i < 5000 && std::string(m->job_status_line) != "Halfway"; ++i) {
    launcher_model_poll_prepare_disc(m.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_STREQ(m->job_status_line, "Halfway");
  EXPECT_FLOAT_EQ(m->job_progress, 0.5f);
  job.second_report = true;
  // The second report should change nothing, so there is no sign to wait for. Fifty polls give it
  // time to arrive before the values are compared.
  for (int i = 0; i < 50; ++i) {
    launcher_model_poll_prepare_disc(m.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FLOAT_EQ(m->job_progress, 0.5f) << "a report of -1 leaves the shown progress";
  EXPECT_STREQ(m->job_status_line, "Halfway") << "a report without text leaves the line";
  finish(m.get());
  EXPECT_EQ(job.calls, 1) << "a second start while one runs does nothing";
  EXPECT_STREQ(m->prepared_output_path, "/out/game");
  EXPECT_TRUE(m->prepared_output_ready);
  EXPECT_STREQ(m->job_status_line, "Build complete.");
  // Without restart_after_build a finished build leaves the launcher open.
  EXPECT_EQ(m->result, kLauncherExitRunning);
  // With no job running the progress is back at -1.
  EXPECT_FLOAT_EQ(m->job_progress, -1.0f);
}

TEST_F(Jobs, Outcomes) {
  struct Case {
    const char *what;
    bool restart, ok;
    const char *output, *error;
    bool prepare_disc;
    const char *status, *message;
    int result;
  };
  // Success fills the status line and failure the message, while the other one is empty. A disc
  // preparation that reports success but names no output counts as failed, and a rebuild without a
  // reason gets a general sentence.
  const Case kCases[] = {
      {"a rebuild that restarts", true, true, "/out/game", "", false, "Build complete \xE2\x80\x94 restarting\xE2\x80\xA6",
       "", kLauncherExitRelaunch},
      {"a failed rebuild with a reason", false, false, "", "Compiler missing.", false, "", "Compiler missing.",
       kLauncherExitRunning},
      {"a failed rebuild without one", false, false, "", "", false, "", "Rebuild failed.", kLauncherExitRunning},
      {"a prepared disc without output", false, true, "", "", true, "", "Disc prepare failed.", kLauncherExitRunning},
      {"a prepared disc", false, true, "@prepared", "", true, "Disc ready.", "", kLauncherExitRunning},
  };
  for (const Case &c : kCases) {
    // The previous case released its job; without this reset the next one would not wait for
    // finish().
    job.release = false;
    job.ok = c.ok;
    const std::string prepared = folder.write("prepared.cue", "x");
    // The real path is known only at run time, so the table holds a marker that is replaced here.
    job.output = std::string(c.output) == "@prepared" ? prepared : c.output;
    job.error = c.error;
    info.restart_after_build = c.restart;
    auto m = make_model(nullptr, &info, disc.c_str());
    if (c.prepare_disc)
      launcher_model_start_prepare_disc(m.get(), disc.c_str());
    else
      launcher_model_start_rebuild(m.get());
    finish(m.get());
    EXPECT_STREQ(m->job_status_line, c.status) << c.what;
    EXPECT_STREQ(m->job_message, c.message) << c.what;
    EXPECT_EQ(m->result, c.result) << c.what;
    // A prepared disc becomes the launcher's content in place of the one it was made from.
    if (job.output == prepared) {
      EXPECT_EQ(std::string(m->content_path), prepared) << c.what;
    }
  }
}

TEST_F(Jobs, WithoutCallbacksNothingStarts) {
  // Drops the callbacks and the setup mode that SetUp put in.
  info = psx_game();
  auto m = make_model(nullptr, &info, disc.c_str());
  launcher_model_start_rebuild(m.get());
  launcher_model_start_prepare_disc(m.get(), disc.c_str());
  launcher_model_begin_bios_prepare(m.get());
  launcher_model_request_pgo_optimize(m.get());
  EXPECT_FALSE(m->job_running);
  EXPECT_FALSE(m->pgo_confirm_open);
  // Polling without a job must do nothing, and leave no message either.
  launcher_model_poll_prepare_disc(m.get());
  EXPECT_STREQ(m->job_message, "");
  launcher_model_start_ensure_toolchain(m.get());
  EXPECT_TRUE(m->toolchain_ready) << "no build-tools step";
  // The setup callbacks are honoured only in setup mode.
  info.rebuild = fake_build;
  m = make_model(nullptr, &info, disc.c_str());
  launcher_model_start_rebuild(m.get());
  EXPECT_FALSE(m->job_running);
}

TEST_F(Jobs, FmvConfirmationsNeedContent) {
  info.optimize_fmv_playback = fake_build;
  // No content path is given, which is what the optimization will lack.
  auto m = make_model(nullptr, &info);
  launcher_model_request_pgo_optimize(m.get());
  // The question opens even without a disc; content is checked only when it is accepted. Accepting
  // closes it in any case, and the reason appears as the message instead of a job starting.
  EXPECT_TRUE(m->pgo_confirm_open);
  launcher_model_pgo_confirm_accept(m.get());
  EXPECT_FALSE(m->pgo_confirm_open);
  EXPECT_FALSE(m->job_running);
  EXPECT_STREQ(m->job_message, "Select a disc image before optimizing FMV.");
}

}  // namespace
