// The freeze watchdog: its wedge classification and dump admission, the
// heartbeat file a concurrent reader sees, and the dump of a hard freeze.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "diag/crash/crash_handlers.h"
#include "diag/diag_sources.h"
#include "diag/freeze/freeze_dump_policy.h"
#include "diag/freeze/freeze_heartbeat.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_traces.h"
#include "platform/native_stack.h"
#include "tests/frontend/frontend_test_util.h"
#include "tests/frontend/json_reader.h"

using namespace qv::diag;

extern "C" {
// Named in the hard-freeze dump's main stack: it must stay out of line and
// in the dynamic symbol table (the test program links with -rdynamic).
__attribute__((noinline)) int qv_diag_test_frozen_main(const char *folder);
}

namespace {

using qvtest::JsonValue;

// 20 samples: frames advance by `frames` over the window, re-entries by
// `reentry` per frame, and the guest stays at one place unless `moving`.
std::vector<FreezeWindowSample> window(uint64_t frames, uint64_t reentry, bool moving) {
  std::vector<FreezeWindowSample> w(FREEZE_WINDOW_SAMPLES);
  for (int i = 0; i < FREEZE_WINDOW_SAMPLES; ++i) {
    const uint64_t f = 1000 + frames * uint64_t(i) / (FREEZE_WINDOW_SAMPLES - 1);
    w[size_t(i)] = {f, reentry * (f - 1000), moving ? uint64_t(i) : 7, moving ? 0x80010000u + 4u * uint32_t(i) : 0x80012340u,
                    0x80015550u};
  }
  return w;
}

int g_mdec_active = 0;
int mdec_query(int) { return g_mdec_active; }

TEST(FreezeWedge, ClassificationTable) {
  struct Case {
    const char *what;
    std::vector<FreezeWindowSample> w;
    int diversity;
    int mdec;
    int kind;
  };
  auto backwards = window(30, 0, true);
  backwards.back().frame = 999;
  const Case kCases[] = {
      {"no frame in two seconds", window(0, 0, true), -1, 0, FREEZE_HARD},
      {"the frame counter went back", backwards, -1, 0, FREEZE_HARD},
      {"20,001 re-entries per frame", window(30, 20001, true), -1, 0, FREEZE_REENTRY_STORM},
      {"exactly 20,000 per frame", window(30, 20000, true), -1, 0, FREEZE_NONE},
      {"9 frames", window(9, 0, true), -1, 0, FREEZE_SLOW_FRAMES_KIND},
      {"10 frames in one place", window(10, 0, false), -1, 0, FREEZE_SPIN},
      {"10 frames in one place while a movie decodes", window(10, 0, false), -1, 1, FREEZE_NONE},
      {"one place, but the profile saw nine functions", window(10, 0, false), 9, 0, FREEZE_NONE},
      {"one place, the profile saw eight", window(10, 0, false), 8, 0, FREEZE_SPIN},
      {"60 frames moving", window(60, 0, true), -1, 0, FREEZE_NONE},
  };
  for (const Case &c : kCases) {
    g_mdec_active = c.mdec;
    EXPECT_EQ(freeze_wedge_classify(c.w.data(), int(c.w.size()), c.diversity, mdec_query), c.kind) << c.what;
  }
  EXPECT_EQ(freeze_wedge_classify(window(10, 0, false).data(), FREEZE_WINDOW_SAMPLES, -1, nullptr), FREEZE_SPIN)
      << "no activity query: a spin";
  EXPECT_EQ(freeze_wedge_classify(window(0, 0, true).data(), 1, -1, nullptr), FREEZE_NONE) << "one sample";
  EXPECT_STREQ(freeze_wedge_kind_name(FREEZE_SPIN), "spin_freeze");
  EXPECT_STREQ(freeze_wedge_kind_name(6), "unknown");
}

TEST(FreezeWedge, FunctionDiversityCountsDistinctFunctionsOutsideExceptions) {
  static std::vector<std::pair<uint32_t, int>> samples;
  auto reader = [](uint64_t seq, uint32_t *fn, int *in_exc) {
    if (seq >= samples.size()) return 0;
    *fn = samples[seq].first;
    *in_exc = samples[seq].second;
    return 1;
  };
  struct Case {
    const char *what;
    std::vector<std::pair<uint32_t, int>> samples;
    uint64_t first, floor;
    int diversity;
  };
  const Case kCases[] = {
      {"nothing counted", {}, 0, 0, -1},
      {"all in exceptions", {{1, 1}, {2, 1}}, 0, 0, -1},
      {"three functions, repeats", {{1, 0}, {2, 0}, {1, 0}, {3, 0}}, 0, 0, 3},
      {"nine functions", {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}}, 0, 0, 9},
      {"the floor cuts samples already gone", {{1, 0}, {2, 0}, {3, 0}}, 0, 2, 1},
  };
  for (const Case &c : kCases) {
    samples = c.samples;
    EXPECT_EQ(freeze_window_fn_diversity(c.first, samples.size(), c.floor, reader), c.diversity) << c.what;
  }
}

// A run of sample kinds fed to one policy, with the outcome of each dump it
// admits.
TEST(FreezeDumpAdmission, PolicyTable) {
  struct Step {
    int kind;
    int dying;
    int admitted;
    int ok;  // the admitted dump's result
  };
  struct Case {
    const char *what;
    std::vector<Step> steps;
    uint32_t written, failed, suppressed;
  };
  std::vector<Step> quiet20(20, Step{FREEZE_NONE, 0, 0, 0});
  auto join = [](std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const Case kCases[] = {
      {"one dump per episode", {{FREEZE_HARD, 0, 1, 1}, {FREEZE_HARD, 0, 0, 0}}, 1, 0, 0},
      {"a second hard freeze after the episode is suppressed",
       join({{{FREEZE_HARD, 0, 1, 1}}, quiet20, {{FREEZE_HARD, 0, 0, 0}}}), 1, 0, 1},
      {"19 quiet samples do not end the episode",
       join({{{FREEZE_SPIN, 0, 1, 1}}, std::vector<Step>(19, Step{FREEZE_NONE, 0, 0, 0}), {{FREEZE_SLOW_FRAMES_KIND, 0, 0, 0}}}),
       1, 0, 0},
      {"a hard freeze escalates an episode of another kind",
       {{FREEZE_SLOW_FRAMES_KIND, 0, 1, 1}, {FREEZE_HARD, 0, 1, 1}, {FREEZE_HARD, 0, 0, 0}}, 2, 0, 0},
      {"two classes at most", join({{{FREEZE_SPIN, 0, 1, 1}}, quiet20, {{FREEZE_REENTRY_STORM, 0, 0, 0}}}), 1, 0, 1},
      {"a failure ends the episode and retries",
       {{FREEZE_HARD, 0, 1, 0}, {FREEZE_HARD, 0, 1, 0}, {FREEZE_HARD, 0, 1, 0}, {FREEZE_HARD, 0, 0, 0}}, 0, 3, 1},
      {"a dying process admits nothing", {{FREEZE_HARD, 1, 0, 0}}, 0, 0, 0},
      {"the fatal kind is never admitted here", {{FREEZE_FATAL, 0, 0, 0}}, 0, 0, 0},
  };
  for (const Case &c : kCases) {
    FreezeDumpPolicy p{};
    int i = 0;
    for (const Step &st : c.steps) {
      const int admitted = freeze_dump_policy_observe(&p, st.kind, st.dying);
      EXPECT_EQ(admitted, st.admitted) << c.what << ", step " << i++;
      if (admitted) freeze_dump_policy_record_result(&p, st.ok);
    }
    EXPECT_EQ(p.written, c.written) << c.what;
    EXPECT_EQ(p.failed, c.failed) << c.what;
    EXPECT_EQ(p.suppressed, c.suppressed) << c.what;
  }
  char path[64];
  EXPECT_EQ(freeze_dump_format_path(path, sizeof path, "psx-runtime", 1700000000, 3), 1);
  EXPECT_STREQ(path, "psx_freeze_dump_psx-runtime_1700000000_3.json");
  EXPECT_EQ(freeze_dump_format_path(path, 20, "psx-runtime", 1700000000, 3), 0);
}

class FreezeWatchdog : public qvtest::TempDirTest {
 protected:
  // The freeze dump in dir_ whose name starts with prefix, parsed into *v
  // (its text in *text); none, or one that does not parse, fails the test.
  // The one dump whose name starts with prefix; no temporary sibling of a
  // dump is left beside it.
  void read_dump(const char *prefix, JsonValue *v, std::string *text = nullptr) {
    std::filesystem::path dump;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      EXPECT_EQ(e.path().extension(), ".json") << "left beside the dump: " << name;
      dump = e.path();
    }
    ASSERT_FALSE(dump.empty()) << "no " << prefix << "* in " << dir_;
    const std::string bytes = qvtest::read_file(dump);
    std::string error;
    ASSERT_TRUE(qvtest::parse_json(bytes, v, &error)) << error;
    if (text) *text = bytes;
  }
  // A child whose guest frame counter never moves, its main thread frozen
  // (holding the capture signal blocked when block_capture), until the
  // watchdog has dumped the hard freeze; the dump, read as read_dump does.
  void dump_a_hard_freeze(bool block_capture, JsonValue *v, std::string *text) {
    const std::string dir = dir_.string();
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::_Exit(9);
          freeze_heartbeat_start("psx-runtime");
          if (block_capture) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, qv::platform::stack_capture_signal());
            pthread_sigmask(SIG_BLOCK, &set, nullptr);
          }
          std::_Exit(qv_diag_test_frozen_main(dir.c_str()));
        },
        testing::ExitedWithCode(0), "");
    read_dump("psx_freeze_dump_psx-runtime_", v, text);
  }
};

// Heartbeats written one by one in this process: a pause restarts the count,
// and a frozen frame counter becomes a hard-freeze dump only after twenty
// fresh samples.
TEST_F(FreezeWatchdog, APauseRestartsTheWindowAndTheFatalMemberNamesTheReason) {
  qvtest::ScopedCwd cwd(dir_);
  freeze_heartbeat_reset_for_tests();
  freeze_heartbeat_set_paused(1);
  for (int i = 0; i < 25; ++i) heartbeat_write();
  FreezeHeartbeatSample samples[FREEZE_HEARTBEAT_RING];
  EXPECT_EQ(freeze_heartbeat_samples(samples, FREEZE_HEARTBEAT_RING), 0) << "paused: nothing counted";
  freeze_heartbeat_set_paused(0);
  auto dumps = [&] {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
      n += e.path().filename().string().rfind("psx_freeze_dump_", 0) == 0;
    return n;
  };
  for (int i = 0; i < FREEZE_WINDOW_SAMPLES - 1; ++i) heartbeat_write();
  EXPECT_EQ(freeze_heartbeat_samples(samples, FREEZE_HEARTBEAT_RING), FREEZE_WINDOW_SAMPLES - 1);
  EXPECT_EQ(dumps(), 0) << "19 samples classify nothing";
  // The debug server's rings, as its start leaves them, hold a few records.
  debug_mem_trace_alloc();
  for (uint32_t i = 0; i < 3; ++i) {
    WtraceRecord w{};
    w.addr = 0x7514;
    w.nw = i;
    wtrace_append(w);
  }
  DebugFnEntry fn{};
  fn.func = 0x80010000;
  debug_fn_entry_append(fn);
  heartbeat_write();
  EXPECT_EQ(dumps(), 1) << "the 20th sees a frame counter that never moved";
  JsonValue d;
  ASSERT_NO_FATAL_FAILURE(read_dump("psx_freeze_dump_", &d));
  EXPECT_EQ(d.at("wtrace").items.size(), 3u);
  EXPECT_EQ(d.at("wtrace").items[2].at("new").text, "0x00000002");
  EXPECT_EQ(d.at("fn_entry").items.size(), 1u);
  EXPECT_EQ(d.at("sio_pc_trace").kind, JsonValue::Array);
  debug_mem_trace_reset_for_tests();
  debug_traces_reset_for_tests();

  JsonValue v;
  std::string error;
  ASSERT_TRUE(qvtest::parse_json(qvtest::read_file(dir_ / FREEZE_HEARTBEAT_FILE), &v, &error)) << error;
  EXPECT_EQ(v.at("fatal").kind, JsonValue::Null);
  EXPECT_EQ(v.at("automatic_freeze_dumps").number, 1);
  EXPECT_EQ(v.at("ring").items.size(), size_t(FREEZE_WINDOW_SAMPLES));
  g_psx_fatal_reason = "GPU \"GP0\"\n";
  heartbeat_write();
  g_psx_fatal_reason = nullptr;
  JsonValue dying;
  ASSERT_TRUE(qvtest::parse_json(qvtest::read_file(dir_ / FREEZE_HEARTBEAT_FILE), &dying, &error)) << error;
  EXPECT_EQ(dying.at("fatal").text, "GPU \"GP0\" ");
  freeze_heartbeat_reset_for_tests();
}

// The watchdog's own thread, in a process of its own: a reader polling the
// heartbeat file meanwhile always finds whole JSON while the watchdog
// replaces it again and again.
// Polls the heartbeat file until it was replaced 10 times (for at most 60
// s): every read must parse. Ends the process.
[[noreturn]] void watch_heartbeat() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ino_t last = 0;
  int replaced = 0;
  int reads = 0;
  while (replaced < 10 && std::chrono::steady_clock::now() < end) {
    struct stat st;
    if (stat(FREEZE_HEARTBEAT_FILE, &st) == 0) {
      if (st.st_ino != last) ++replaced;
      last = st.st_ino;
      JsonValue v;
      std::string error;
      if (!qvtest::parse_json(qvtest::read_file(FREEZE_HEARTBEAT_FILE), &v, &error)) {
        std::fprintf(stderr, "torn heartbeat: %s\n", error.c_str());
        std::_Exit(1);
      }
      ++reads;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  std::fprintf(stderr, "replaced %d times, %d reads\n", replaced, reads);
  std::_Exit(replaced >= 10 ? 0 : 1);
}

TEST_F(FreezeWatchdog, TheHeartbeatIsReplacedAgainAndAgainAndNeverTorn) {
  const std::string dir = dir_.string();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::_Exit(9);
        freeze_heartbeat_start("psx-runtime");
        watch_heartbeat();
      },
      testing::ExitedWithCode(0), "replaced");
}

// A guest whose frame counter never moves: after two seconds the watchdog
// dumps a hard freeze, and the dump's main stack shows where the main
// thread was.
TEST_F(FreezeWatchdog, AHardFreezeDumpShowsTheMainThreadsStack) {
  JsonValue v;
  std::string text;
  ASSERT_NO_FATAL_FAILURE(dump_a_hard_freeze(false, &v, &text));
  EXPECT_EQ(v.at("wedge_kind_name").text, "hard_freeze");
  EXPECT_EQ(v.at("heartbeat_ring").items.size(), size_t(FREEZE_WINDOW_SAMPLES));
  EXPECT_EQ(v.at("wtrace_all").items.size(), 0u);
  EXPECT_EQ(v.at("caps").at("frames").number, 3600);
  bool named = false;
  for (const JsonValue &frame : v.at("main_stack").items)
    named = named || frame.at("symbol").text.find("qv_diag_test_frozen_main") != std::string::npos;
  EXPECT_TRUE(named) << text.substr(0, 4000);
}

// The same freeze while the main thread holds the capture signal blocked:
// its stack cannot be had, and the dump says why instead of an unexplained
// empty list.
TEST_F(FreezeWatchdog, AHardFreezeDumpSaysWhyTheMainStackIsEmpty) {
  JsonValue v;
  std::string text;
  ASSERT_NO_FATAL_FAILURE(dump_a_hard_freeze(true, &v, &text));
  EXPECT_EQ(v.at("wedge_kind_name").text, "hard_freeze");
  EXPECT_EQ(v.at("main_stack").items.size(), 0u);
  EXPECT_EQ(v.at("main_stack_error").text, "the main thread did not take the capture signal within 200 ms");
}

}  // namespace

// Spins until a freeze dump appears under its final name (up to ten
// seconds): 0 when the first one seen is whole, 2 when it was seen half
// written (the watchdog publishes dumps through a temporary sibling, and its
// stack captures can take a few hundred milliseconds while the sibling
// grows), 1 when none came.
int qv_diag_test_frozen_main(const char *folder) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    for (const auto &e : std::filesystem::directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("psx_freeze_dump_", 0) != 0 || e.path().extension() != ".json") continue;
      const std::string text = qvtest::read_file(e.path());
      return text.size() >= 2 && text.compare(text.size() - 2, 2, "}\n") == 0 ? 0 : 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 1;
}
