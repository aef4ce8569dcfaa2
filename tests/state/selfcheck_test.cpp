// tests/state/selfcheck_test.cpp — the rollback self-check: its settings,
// the generated input against an independent model of the generator, the
// pads it stages, and whole windows on the machine: the idling BIOS passes,
// passes with the reference spoiled by fault injection (only the cold
// comparison sees it), and fails once something outside the machine state
// leaks into every replay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "diag/switches.h"
#include "gpu/gpu.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_session.h"
#include "state/savestate/savestate.h"
#include "state/selfcheck/psx_selfcheck.h"
#include "state/state_core.h"
#include "tests/state/machine_fixture.h"

namespace qv_state_test {
namespace selfcheck_test {

// Several variables for one scope, the switch store forgotten around it.
class Env {
 public:
  explicit Env(std::vector<std::pair<const char *, const char *>> vars) : vars_(std::move(vars)) {
    // Walks the member, as the parameter has been moved from. The cache is reset only after the
    // variables are set, because a switch read earlier would keep its old answer.
    for (auto &[name, value] : vars_) setenv(name, value, 1);
    psx_switch_cache_reset();
  }
  ~Env() {
    for (auto &[name, value] : vars_) unsetenv(name);
    psx_switch_cache_reset();
  }

 private:
  std::vector<std::pair<const char *, const char *>> vars_;
};

// Returns everything that starting the self-check prints: the settings line when it is on, an
// empty string when it is off. The reset lets each call read the environment anew.
std::string init_line(CPUState *cpu) {
  psx_selfcheck_reset_for_test();
  testing::internal::CaptureStderr();
  psx_selfcheck_init(cpu, 1, 2);
  return testing::internal::GetCapturedStderr();
}

TEST(Selfcheck, SettingsAreClampedAndOffUnlessSwitchedOn) {
  CPUState cpu{};
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> env;
    const char *line;  // "" when it stays off
  };
  // Values out of range move to the nearest limit: interval 10 becomes 120, span 2 becomes 4 and
  // 500 becomes 120, prime 9 becomes 4, rate 0 becomes 1 and 400 becomes 100, and seed 0 becomes
  // 1. Any other fault value, such as 3, counts as 1. The switch itself is off when empty or "0".
  const std::vector<Case> kCases = {
      {"not set", {}, ""},
      {"empty", {{"PSX_RB_SELFCHECK", ""}}, ""},
      {"zero", {{"PSX_RB_SELFCHECK", "0"}}, ""},
      {"defaults", {{"PSX_RB_SELFCHECK", "1"}},
       "quorvalen: selfcheck enabled interval=600 span=32 fault=0 prime=1 mash=0 rate=75 seed=12648430\n"},
      {"low values",
       {{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_SPAN", "2"}, {"PSX_RB_SELFCHECK_INTERVAL", "10"},
        {"PSX_RB_SELFCHECK_PRIME", "0"}, {"PSX_RB_SELFCHECK_MASH_RATE", "0"}, {"PSX_RB_SELFCHECK_MASH_SEED", "0"}},
       "quorvalen: selfcheck enabled interval=120 span=4 fault=0 prime=0 mash=0 rate=1 seed=1\n"},
      {"high values",
       {{"PSX_RB_SELFCHECK", "yes"}, {"PSX_RB_SELFCHECK_SPAN", "500"}, {"PSX_RB_SELFCHECK_PRIME", "9"},
        {"PSX_RB_SELFCHECK_FAULT", "3"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_RATE", "400"}},
       "quorvalen: selfcheck enabled interval=600 span=120 fault=1 prime=4 mash=1 rate=100 seed=12648430\n"},
  };
  for (const Case &c : kCases) {
    Env env(c.env);
    EXPECT_EQ(init_line(&cpu), c.line) << c.what;
    EXPECT_EQ(psx_selfcheck_enabled(), c.line[0] ? 1 : 0) << c.what;
  }
  psx_selfcheck_reset_for_test();
}

// The generator as the design states it, apart from the implementation.
struct MashModel {
  uint32_t x;
  uint16_t word = 0xFFFF;
  int hold = 0;
  uint32_t rate;
  // A 32-bit xorshift step. Zero would map to itself for ever, so it is replaced by a fixed
  // non-zero value.
  static uint32_t next(uint32_t v) {
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    return v ? v : 0xA5A5A5A5u;
  }
  // Gives the pad word for one frame boundary. The order and number of draws are part of the
  // result: one draw more or less shifts every later word.
  uint16_t boundary() {
    static const uint16_t kBits[12] = {0x0010, 0x0040, 0x0080, 0x0020, 0x1000, 0x2000,
                                       0x4000, 0x8000, 0x0400, 0x0800, 0x0100, 0x0200};
    // While a hold lasts, the word is repeated and the generator does not advance.
    if (hold > 0) {
      --hold;
      return word;
    }
    uint32_t v = next(x);
    // With a rate of 60, remainders 0 to 59 press and 60 to 99 release. A release lasts one to
    // three boundaries, counting this one.
    if (v % 100 >= rate) {
      word = 0xFFFF;
      v = next(v);
      hold = int(v % 3);
    } else {
      // One button plus up to two more, which may repeat one already chosen, so a press has one to
      // three different bits before the extra bit below.
      uint32_t n = (v = next(v)) % 3;
      uint16_t pressed = kBits[(v = next(v)) % 12];
      while (n--) pressed |= kBits[(v = next(v)) % 12];
      if ((v = next(v)) % 100 < 8) pressed |= 0x0008;
      // The pad word is active low: pressed bits 0x0010 become 0xFFEF, and 0xFFFF means nothing is
      // held. The hold that follows is 1 to 3, so a press lasts two to four boundaries.
      word = uint16_t(~pressed);
      hold = int((v = next(v)) % 3) + 1;
    }
    x = v;
    return word;
  }
};

TEST(Selfcheck, GeneratedInputFollowsTheGeneratorAndItsHolds) {
  CPUState cpu{};
  Env env({{"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_MASH", "1"}, {"PSX_RB_SELFCHECK_MASH_RATE", "60"},
           {"PSX_RB_SELFCHECK_MASH_SEED", "777"}});
  init_line(&cpu);
  // The seed and the rate must repeat the values set in the environment above, or the two
  // sequences part at once.
  MashModel model{777, 0xFFFF, 0, 60};
  uint16_t word = 0;
  int presses = 0, releases = 0;
  for (int b = 0; b < 400; ++b) {
    ASSERT_EQ(psx_selfcheck_mash_override(&word), 1);
    const uint16_t want = model.boundary();
    ASSERT_EQ(word, want) << "boundary " << b;
    uint16_t again = 0;
    // Asking twice within a boundary must not draw again; only finishing the frame moves the
    // generator on.
    ASSERT_EQ(psx_selfcheck_mash_override(&again), 1);
    EXPECT_EQ(again, word) << "the same word within one boundary";
    (word == 0xFFFF ? releases : presses)++;
    psx_selfcheck_finish_frame(1);  // the next boundary; the inhibit keeps windows shut
  }
  EXPECT_GT(presses, 100);
  EXPECT_GT(releases, 50);
  EXPECT_EQ(psx_selfcheck_mash_override(nullptr), 0);
  psx_selfcheck_reset_for_test();
  EXPECT_EQ(psx_selfcheck_mash_override(&word), 0) << "off";
}

// ---- Whole windows on the machine -----------------------------------------------------------

struct Run {
  uint64_t frames = 0, limit = 0;
  bool noise = false;
  uint32_t noise_counter = 0;
  uint64_t save_at = 0;  // a user savestate requested at this frame; 0 none
};
// Global because the vblank callback takes no argument. It lies outside the machine state, so
// loading a snapshot does not turn its counters back.
Run g_run;

void on_vblank() {
  Run &r = g_run;
  ++r.frames;
  // Something the snapshot does not hold, written into RAM every frame: a
  // replay can never reproduce it.
  if (r.noise) {
    ++r.noise_counter;
    std::memcpy(memory_get_ram_ptr() + 0x1F0000, &r.noise_counter, 4);
  }
  // Requested before the self-check finishes this frame, so the save is already pending when the
  // frame is handled.
  if (r.save_at && r.frames == r.save_at) savestate_request_save(0);
  psx_selfcheck_finish_frame(0);
  // The only way out of psx_scheduler_run here. The limit counts replayed frames too.
  if (r.frames >= r.limit) psx_sched_escape_raise(PSX_SCHED_ESCAPE_ENDED, 0, 0);
  psx_selfcheck_flush_load();
}

// Boots the machine, runs it for the given number of frames with a window span of 6, and returns
// all that was logged on standard error.
std::string run_windows(uint64_t frames, bool noise, std::vector<std::pair<const char *, const char *>> extra = {},
                        uint64_t save_at = 0) {
  std::vector<std::pair<const char *, const char *>> vars = {
      {"PSX_RB_SELFCHECK", "1"}, {"PSX_RB_SELFCHECK_INTERVAL", "120"}, {"PSX_RB_SELFCHECK_SPAN", "6"}};
  // Added last so that a caller can override a default: variables are set in order and a later
  // value replaces an earlier one.
  vars.insert(vars.end(), extra.begin(), extra.end());
  Env env(vars);
  boot_machine();
  fntrace_restore_game_started(1);
  g_run = Run{0, frames, noise, 0, save_at};
  gpu_set_vblank_callback(on_vblank);
  PsxSessionHooks hooks{};
  hooks.selfcheck_enabled = psx_selfcheck_enabled;
  hooks.selfcheck_poll = psx_selfcheck_poll;
  hooks.savestate_poll = savestate_poll;
  psx_session_register(&hooks);
  psx_selfcheck_reset_for_test();
  testing::internal::CaptureStderr();
  psx_selfcheck_init(&cpu(), bios_checksum(), kEntryPc);
  psx_scheduler_run(&cpu());
  const std::string err = testing::internal::GetCapturedStderr();
  psx_selfcheck_reset_for_test();
  // The hooks are a local variable, so they are unregistered before the function returns.
  psx_session_register(nullptr);
  return err;
}

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The window opens at frame 900, which leaves 100 frames for recording 6, one warm-up pass and two
// replays. Pass #1 is the recording, #2 and #3 are the replays. The verdict compares the replays
// with each other; the cold figure compares the recording with the first replay.
TEST(SelfcheckMachine, TheIdlingBiosReplaysItselfExactly) {
  const std::string err = run_windows(1000, false);
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 snap boundary=900 "), 1u) << err;
  EXPECT_EQ(count(err, "ambient-prime begin"), 1u) << "one warm-up pass: " << err;
  EXPECT_EQ(count(err, "replay#1 begin"), 1u) << err;
  EXPECT_EQ(count(err, "replay#2 begin pc="), 1u) << err;
  EXPECT_EQ(count(err, "post_load MATCH"), 2u) << err;
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 PASS warm-resim(#2vs#3) 6/6; cold(#1vs#2) mismatched=0/6; "
                       "restore-drift 0/6 (pass=1 fail=0)\n"),
            1u)
      << err;
  EXPECT_EQ(count(err, "FAIL"), 0u) << err;
  EXPECT_EQ(count(err, "aborted"), 0u) << err;
}

TEST(SelfcheckMachine, AFaultInTheReferenceIsSeenColdAndTheWindowStillPasses) {
  // The fault spoils entry 3 of 0 to 5 in the recording only. The cold comparison therefore finds
  // 1 of 6, while the two replays still agree on all 6. With priming off, no warm-up pass may
  // appear.
  const std::string err = run_windows(1000, false, {{"PSX_RB_SELFCHECK_FAULT", "1"}, {"PSX_RB_SELFCHECK_PRIME", "0"}});
  EXPECT_EQ(count(err, "ambient-prime"), 0u) << err;
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 fault injected idx=3\n"), 1u) << err;
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 COLD idx=3 parts=ram raw_pc="), 1u) << err;
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 PASS warm-resim(#2vs#3) 6/6; cold(#1vs#2) mismatched=1/6; "),
            1u)
      << err;
}

// The counter runs on through the replays, so the same frame gets a new value in RAM on each pass.
// All 6 frames differ in both comparisons, from index 0 on, and the part named is ram.
TEST(SelfcheckMachine, StateFromOutsideTheMachineFailsTheWindow) {
  const std::string err = run_windows(1000, true);
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 DIVERGE idx=0 parts=ram core="), 1u) << err;
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 FAIL warm-resim(#2vs#3) mismatched=6/6 first_idx=0; "
                       "cold(#1vs#2) mismatched=6/6 first_idx=0; restore-drift 6/6 (first idx=0 parts=ram) (pass=0 fail=1)\n"),
            1u)
      << err;
}

TEST(SelfcheckMachine, AUserSavestateDuringTheRecordingAbortsTheWindow) {
  savestate_reset_for_test();
  savestate_set_content_scope(nullptr);
  savestate_set_title_blocked(0);
  savestate_configure((temp_dir() + "/selfcheck_states").c_str(), 1, kEntryPc, "openbios", 0);
  // The window starts at 900 and records 6 frames, so a save requested at frame 903 falls inside
  // it. The run ends at 905, before any window could pass.
  const std::string err = run_windows(905, false, {}, 903);
  EXPECT_EQ(count(err, "quorvalen: selfcheck win#1 aborted (user savestate during record)\n"), 1u) << err;
  EXPECT_EQ(count(err, "PASS"), 0u) << err;
  savestate_reset_for_test();
}

}  // namespace
}  // namespace qv_state_test
