// The external shard compiler with fake compilers (shell scripts): the
// output protocol, the back-off after failed runs on an injected clock with
// one warning at the third, a published path that is too long, the child's
// environment, and a shutdown that kills the whole process group.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "diag/telemetry/host_span_ring.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/loader/overlay_loader.h"

namespace {

namespace fs = std::filesystem;

// Time as the compiler driver sees it. It moves only when a test changes it, so the back-off can
// be checked to the millisecond however long the child processes really take.
uint64_t g_now_ms = 1000;
uint64_t test_clock() { return g_now_ms; }

class Autocompile : public ::testing::Test {
 protected:
  fs::path dir_;
  void SetUp() override {
    autocompile_reset_for_tests();
    overlay_loader_reset_for_tests();
    // Installed after the reset, the order the row loop further down repeats whenever it resets
    // between runs.
    autocompile_set_clock_for_tests(test_clock);
    g_now_ms = 1000;
    dir_ = fs::temp_directory_path() / ("qv_autocompile_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    autocompile_reset_for_tests();
    fs::remove_all(dir_);
  }

  // A fake compiler: a shell script with the given body.
  std::string script(const std::string &name, const std::string &body) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, so the script is flushed and closed at the end of this statement.
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
    // Quoted so that a folder with blanks in its name stays one word of the command line. A single
    // quote in the path would end the word early.
    return "'" + p.string() + "'";
  }

  // Polls like the frame loop until the run is collected.
  static void finish_run() {
    // Waits at most about ten seconds (2000 rounds of 5 ms) of real time while the injected clock
    // stands still. The poll has to be called here because no frame loop runs in the test.
    for (int i = 0; i < 2000 && autocompile_busy(); ++i) {
      autocompile_poll_main();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal assertion in a helper leaves only the helper: the calling test is marked failed but
    // carries on with its next line.
    ASSERT_EQ(autocompile_busy(), 0) << "the run did not end";
  }

  static std::string status() {
    char buf[8192];
    autocompile_status_json(buf, sizeof buf);
    return buf;
  }
  // Returns the raw text after the colon up to the next comma or brace: from {"fails":2,"x":0} the
  // name fails gives 2. Strings keep their opening quote and are cut at a comma inside them. The
  // quote in the search keeps fails from matching consecutive_fails, and a missing name gives "?",
  // which equals no expected number.
  static std::string field(const std::string &json, const std::string &name) {
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return "?";
    const size_t start = at + name.size() + 3;
    return json.substr(start, json.find_first_of(",}", start) - start);
  }
};

TEST(AutocompileProtocol, SummaryAndPublicationLines) {
  struct Row {
    const char *line;
    int ok;
    uint32_t a, b, c;
  } rows[] = {
      {"PSX_SHARD_RESULT ok=3 failed=0 skipped=1", 1, 3, 0, 1},
      {"PSX_SHARD_RESULT ok=0 failed=0 skipped=0 windows=12", 1, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=1 failed=2 skipped=3 a_b=4\tc=5  ", 1, 1, 2, 3},
      {"PSX_SHARD_RESULT ok=1 failed=2 skipped=3 extra", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=1 failed=2 skipped=3 n=", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=1 failed=2", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=x failed=2 skipped=3", 0, 0, 0, 0},
      {"PSX_SHARD_RESULTok=1 failed=2 skipped=3", 0, 0, 0, 0},
      {"PSX_SHARD_RESULT ok=1 failed=2 skipped=3x=4", 0, 0, 0, 0},
      {"  PSX_SHARD_RESULT ok=1 failed=0 skipped=0", 0, 0, 0, 0},
  };
  // The outputs start at 0 and refused rows expect 0, so a line that goes wrong late, such as one
  // ending in "skipped=3 extra", must not leave its 1, 2 and 3 behind.
  for (const Row &r : rows) {
    uint32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(autocompile_parse_result(r.line, &a, &b, &c), r.ok) << r.line;
    EXPECT_EQ(a, r.a) << r.line;
    EXPECT_EQ(b, r.b) << r.line;
    EXPECT_EQ(c, r.c) << r.line;
  }
  char path[800];
  EXPECT_EQ(autocompile_parse_published("PSX_SHARD_PUBLISHED /c/a b.so", path, sizeof path), 1);
  EXPECT_STREQ(path, "/c/a b.so");
  EXPECT_EQ(autocompile_parse_published("PSX_SHARD_PUBLISHED ", path, sizeof path), 0) << "no path";
  EXPECT_EQ(autocompile_parse_published("PSX_SHARD_PUBLISHED/c/a.so", path, sizeof path), 0);
  // The 800-byte buffer has room for both lengths, so the refusal at 768 comes from the path limit
  // and not from the buffer. Its -1 is distinct from the 0 for a line that publishes nothing.
  EXPECT_EQ(autocompile_parse_published(("PSX_SHARD_PUBLISHED " + std::string(767, 'p')).c_str(), path, sizeof path), 1);
  EXPECT_EQ(autocompile_parse_published(("PSX_SHARD_PUBLISHED " + std::string(768, 'p')).c_str(), path, sizeof path),
            -1);
}

TEST_F(Autocompile, FailedRunsBackOffAndTheThirdWarnsOnce) {
  autocompile_configure((script("fail", "echo compiler broke\nexit 3\n")).c_str(), dir_.c_str());
  // The wait doubles with each failure in a row: run n is followed by 1000 * 2^(n-1) ms.
  const uint64_t waits[] = {1000, 2000, 4000, 8000, 16000};
  testing::internal::CaptureStdout();
  for (size_t i = 0; i < std::size(waits); ++i) {
    SCOPED_TRACE(i + 1);
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    const std::string st = status();
    EXPECT_EQ(field(st, "last_exit"), "3");
    EXPECT_EQ(field(st, "consecutive_fails"), std::to_string(i + 1));
    EXPECT_EQ(field(st, "retry_ms"), std::to_string(waits[i]));
    // Stops one millisecond short of the deadline, then steps onto it. After the first failure at
    // 1000 a request at 1999 is refused, and the one at 2000, made by the next round, must start.
    // The refused request must not count as a failure, since that round expects exactly one more.
    g_now_ms += waits[i] - 1;
    EXPECT_EQ(autocompile_request(), 0) << "refused inside the back-off";
    g_now_ms += 1;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string warning = "quorvalen: WARNING: overlay autocompile has failed 3 consecutive runs (last exit 3).";
  EXPECT_NE(out.find(warning), std::string::npos) << out;
  // The first match of the full text and the last match of its beginning are at the same place
  // only if no other warning follows, so the fourth and fifth failures must print none, whatever
  // count it would name.
  EXPECT_EQ(out.find(warning), out.rfind("quorvalen: WARNING: overlay autocompile has failed")) << "once";
  EXPECT_NE(out.find("compiler broke"), std::string::npos) << "the last output is shown";
  ASSERT_NE(autocompile_degraded_reason(), nullptr);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(std::string(autocompile_degraded_reason()).rfind("overlay autocompile failed 3 consecutive runs", 0), 0u);

  // A clean run (a summary, nothing failed, exit 0) clears the back-off.
  autocompile_configure(script("clean", "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n").c_str(), dir_.c_str());
  // The loop's last step already passed the 16000 ms wait, so this request does not depend on
  // whether configuring again clears the back-off.
  ASSERT_EQ(autocompile_request(), 1);
  finish_run();
  EXPECT_EQ(field(status(), "consecutive_fails"), "0");
  EXPECT_EQ(field(status(), "retry_ms"), "0");
  EXPECT_EQ(autocompile_request(), 1) << "no wait after success";
  finish_run();
}

TEST_F(Autocompile, ACompilerThatCannotStartIsSaidAtTheFirstRunAndOnlyThen) {
  // The script exits with 0, so it is the failed=1 in its summary that makes the run count as a
  // failure. The text after the marker word is what the console message quotes.
  autocompile_configure(script("nocc", "echo 'PSX_SHARD_NO_COMPILER cannot start gcc: No such file or directory'\n"
                                       "echo 'PSX_SHARD_RESULT ok=0 failed=1 skipped=0'\n")
                            .c_str(),
                        dir_.c_str());
  const std::string said =
      "quorvalen: overlay autocompile: cannot start gcc: No such file or directory; nothing can be compiled to native "
      "code, so overlay execution stays in the interpreter.\n";
  testing::internal::CaptureStdout();
  ASSERT_EQ(autocompile_request(), 1);
  finish_run();
  const std::string first = testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, said) << "at the first run, before any back-off warning";
  EXPECT_EQ(autocompile_degraded_reason(), nullptr) << "the compiler's output line is no degraded reason";
  EXPECT_NE(field(status(), "output_tail").find("PSX_SHARD_NO_COMPILER cannot start gcc"), std::string::npos)
      << "kept in the output ring";
  testing::internal::CaptureStdout();
  // Steps past the wait of 1000 ms that the first failure set. Two failures stay below the three
  // that bring the back-off warning, so the second run must print nothing at all.
  g_now_ms += 1000;
  ASSERT_EQ(autocompile_request(), 1);
  finish_run();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "said once";
  EXPECT_EQ(field(status(), "fails"), "2");
}

// A started request to the compiler is one span (kind 9, aux 0) that lasts
// from the request to the started run, not one that ends as it begins.
TEST_F(Autocompile, AStartedRequestIsOneSpanOfItsWholeLength) {
  autocompile_configure(script("clean", "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n").c_str(), dir_.c_str());
  const uint64_t before = host_span_total();
  ASSERT_EQ(autocompile_request(), 1);
  // Read before the run is polled to its end, so that the range holds what was recorded around the
  // request and leaves out spans from later polling.
  const uint64_t after = host_span_total();
  finish_run();
  int requests = 0;
  for (uint64_t seq = before; seq < after; ++seq) {
    HostSpan span{};
    if (!host_span_get(seq, &span) || span.kind != HOST_SPAN_AC_REQUEST) continue;
    ++requests;
    EXPECT_EQ(span.aux, 0u);
    EXPECT_GE(span.duration_us, HOST_SPAN_MIN_US);
  }
  EXPECT_EQ(requests, 1);
}

TEST_F(Autocompile, ARunFailsOnItsOutputOrItsExit) {
  // Apart from the first row and the one without a summary, each body breaks a single rule and
  // keeps the rest good. The overlong path, for example, is followed by a clean summary and exit
  // 0, so only the path can fail the run.
  struct Row {
    const char *what;
    std::string body;
    int fails;
  } rows[] = {
      {"a clean run", "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n", 0},
      {"no summary line", "echo done\n", 1},
      {"failed shards", "echo 'PSX_SHARD_RESULT ok=1 failed=1 skipped=0'\n", 1},
      {"a published path of 768 characters",
       "echo 'PSX_SHARD_PUBLISHED " + std::string(768, 'p') + "'\necho 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n", 1},
      {"a line of 1,024 characters",
       "printf '%01024d\\n' 0\necho 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n", 1},
      {"a last line without its end", "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\nprintf tail\n", 1},
      {"a published library outside the cache", "echo 'PSX_SHARD_PUBLISHED /nowhere/00010000_00000000.so'\n"
                                                "echo 'PSX_SHARD_RESULT ok=1 failed=0 skipped=0'\n", 1},
      {"a non-zero exit", "echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\nexit 1\n", 1},
  };
  // Gives the loader a cache folder, against which the published /nowhere library counts as
  // outside.
  overlay_loader_init((dir_ / "cache").c_str(), "GAME", 0);
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    // Without a reset the failure count would add up over the rows, and the back-off left by one
    // row would refuse the request of the next.
    autocompile_reset_for_tests();
    autocompile_set_clock_for_tests(test_clock);
    testing::internal::CaptureStdout();
    autocompile_configure(script("run", r.body).c_str(), dir_.c_str());
    ASSERT_EQ(autocompile_request(), 1);
    finish_run();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(field(status(), "fails"), std::to_string(r.fails));
  }
}

TEST_F(Autocompile, TheChildGetsItsEnvironment) {
  autocompile_set_cache_paths((dir_ / "cache").c_str(), (dir_ / "caps.json").c_str());
  const std::string out = (dir_ / "env.txt").string();
  autocompile_configure(script("env", "env > '" + out + "'\necho 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'\n").c_str(),
                        dir_.c_str());
  // Set in the parent before the request, so the child would inherit it if the driver only added
  // its own TMP entry instead of replacing this one.
  setenv("TMP", "/elsewhere", 1);
  ASSERT_EQ(autocompile_request(), 1);
  finish_run();
  unsetenv("TMP");
  std::ifstream f(out);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::string tmp = (dir_ / "cache" / "tmp").string();
  // Each entry is searched with a line break on both sides, so a longer variable name or value
  // that merely contains the text does not count.
  for (const std::string &line :
       {"PSX_OVERLAY_CACHE_DIR=" + (dir_ / "cache").string(), "PSX_OVERLAY_CAPTURES=" + (dir_ / "caps.json").string(),
        std::string("PSX_OVERLAY_LIVE_AUTOCOMPILE=1"), std::string("PSX_OVERLAY_FLAVOR=2"),
        std::string("PSX_OVERLAY_ARCH_ABI=linux-x64"), "TEMP=" + tmp, "TMP=" + tmp, "TMPDIR=" + tmp})
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("TMP=/elsewhere"), std::string::npos) << "no other TMP entry";
  // The test itself never creates this folder or its parent, so it must have been made on the way
  // to starting the child.
  EXPECT_TRUE(fs::is_directory(tmp));
}

TEST_F(Autocompile, ShutdownKillsTheWholeGroup) {
  const std::string pidfile = (dir_ / "pid").string();
  // The shell starts sleep in the background, writes down its process id and waits. The run
  // therefore stays busy, with a grandchild that killing the shell alone would leave running.
  autocompile_configure(script("hang", "sleep 300 &\necho $! > '" + pidfile + "'\nwait\n").c_str(), dir_.c_str());
  ASSERT_EQ(autocompile_request(), 1);
  pid_t sleeper = 0;
  for (int i = 0; i < 400 && !sleeper; ++i) {
    std::ifstream f(pidfile);
    // The file may be missing or still empty while the shell is starting; a failed read puts 0
    // back so that the loop tries again.
    if (!(f >> sleeper)) sleeper = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Without a real id the check below would look at /proc/0, which does not exist, and would take
  // that for a dead process.
  ASSERT_GT(sleeper, 0);
  EXPECT_EQ(autocompile_shutdown(), 1) << "it was running";
  EXPECT_EQ(autocompile_busy(), 0);
  // The grandchild is gone (or a zombie waiting for its new parent).
  bool alive = true;
  for (int i = 0; i < 400 && alive; ++i) {
    std::ifstream stat("/proc/" + std::to_string(sleeper) + "/stat");
    std::string s;
    std::getline(stat, s);
    // The state letter follows the name in parentheses, as in "1234 (sleep) Z". An empty line
    // means the process is gone.
    alive = !s.empty() && s.find(") Z") == std::string::npos;
    if (alive) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(alive) << "the compiler the shell started survived";
}

TEST_F(Autocompile, ConfigurationMistakesLeaveOneReason) {
  testing::internal::CaptureStdout();
  // No request is made: both mistakes must be found while configuring. The unresolved interpreter
  // becomes the degraded reason, while the missing --recompiler file, looked up relative to the
  // folder passed in, appears only in the printed output.
  autocompile_configure("no-such-interpreter-qv --recompiler missing/translator", dir_.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(autocompile_degraded_reason(), nullptr);
  EXPECT_EQ(std::string(autocompile_degraded_reason()),
            "overlay autocompile interpreter \"no-such-interpreter-qv\" does not resolve on PATH; every compile run "
            "will fail and overlay execution will stay in the interpreter.");
  EXPECT_NE(out.find("overlay autocompile --recompiler \"missing/translator\" does not exist (resolved to \"" +
                     (dir_ / "missing/translator").string() + "\")"),
            std::string::npos)
      << out;

  testing::internal::CaptureStderr();
  // One character over the limit. The command is refused as a whole, not cut to fit, and nothing
  // is left configured.
  autocompile_configure(std::string(8192, 'x').c_str(), dir_.c_str());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("is 8192 chars, over the 8191-char limit"), std::string::npos);
  EXPECT_EQ(autocompile_configured(), 0);
}

}  // namespace
