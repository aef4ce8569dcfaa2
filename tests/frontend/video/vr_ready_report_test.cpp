// The VR-ready receipt on a fake environment, VR bridge, savestate layer and
// file system.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/vr/vr_ready_report.h"

namespace vr_ready_report_test {

// Everything the receipt code reads or writes outside itself. A test alters f between ticks to
// play the next moment. path_state is 0 for a path that is free, 1 for one that exists and -1 for
// one that cannot be read.
struct Fake {
  std::map<std::string, std::string> env;
  int path_state = 0;
  PsxOpenxrStats xr{};
  SavestateStatus status{};
  uint64_t ms = 5000;
  uint64_t generation = 1;
  bool write_ok = true;
  std::vector<std::string> written;  // receipts, in order
  std::vector<std::string> log;
};
// Global because the callbacks below capture nothing and have no other way to reach their data.
Fake f;

// The entries are matched to VrReadyHost's members by position, so their order has to follow that
// type.
const VrReadyHost kHost = {
    [](const char *name) -> const char * {
      // An unset variable gives null, as getenv does, which differs from one set to an empty text.
      auto it = f.env.find(name);
      return it == f.env.end() ? nullptr : it->second.c_str();
    },
    [](const char *) { return f.path_state; },
    [](PsxOpenxrStats *out) { *out = f.xr; },
    [](SavestateStatus *out) { *out = f.status; },
    [](char *text, size_t size) {
      std::snprintf(text, size, "\"generation\":%u,\"pending\":%d", f.status.generation, f.status.pending);
    },
    [] { return f.ms; },
    [] { return f.generation; },
    [](const char *path, const std::string &text, std::string *error) {
      // The error text set here ends up in the log line of the failed write.
      if (!f.write_ok) {
        *error = "temporary write failed";
        return false;
      }
      // Checked inside the writer, so it holds for each receipt in every test.
      EXPECT_STREQ(path, "/run/vr/ready.json");
      f.written.push_back(text);
      return true;
    },
    [](const char *line) { f.log.push_back(line); },
};

class VrReady : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two states have to go back together: the fake's and the one the receipt code keeps between
    // ticks.
    f = Fake{};
    f.env["PSX_OPENXR_READY_FILE"] = "/run/vr/ready.json";
    openxr_ready_reset_for_test();
  }
  static void tick(uint64_t frame) { openxr_ready_report_tick_with(kHost, frame); }
  // A session that is up and has submitted n frames.
  static void session(uint64_t generation, uint64_t submitted) {
    f.xr.compiled = f.xr.enabled = f.xr.initialized = f.xr.running = 1;
    f.xr.session_generation = f.xr.submitted_session_generation = generation;
    f.xr.submitted = submitted;
  }
};

TEST_F(VrReady, AnExistingOrUnreadablePathIsNeverWritten) {
  struct Case {
    int state;
    const char *line;
  };
  const Case kCases[] = {{1, "quorvalen: refusing existing OpenXR readiness path '/run/vr/ready.json'\n"},
                         {-1, "quorvalen: refusing unreadable OpenXR readiness path '/run/vr/ready.json'\n"}};
  for (const Case &c : kCases) {
    SetUp();
    f.path_state = c.state;
    f.env["PSX_LOAD_SLOT"] = "12";  // would be published at once
    session(1, 0);
    for (uint64_t frame = 1; frame <= 5; ++frame) {
      // Frames keep being submitted, so a missing receipt can only be due to the refused path. The
      // refusal is logged once, not once per frame.
      f.xr.submitted += 10;
      tick(frame);
    }
    EXPECT_EQ(f.log, std::vector<std::string>{c.line});
    EXPECT_TRUE(f.written.empty());
  }
}

TEST_F(VrReady, WithoutTheVariableNothingHappens) {
  f.env.clear();
  session(1, 0);
  for (uint64_t frame = 1; frame <= 3; ++frame) {
    f.xr.submitted += 10;
    tick(frame);
  }
  EXPECT_TRUE(f.written.empty());
  EXPECT_TRUE(f.log.empty());
}

TEST_F(VrReady, AnInvalidLoadSlotIsReportedAtTheFirstChance) {
  // Slot 12 is not accepted. The error needs no running session, so the receipt is due at the very
  // first tick, with the session's numbers still 0.
  f.env["PSX_LOAD_SLOT"] = "12";
  tick(1);
  ASSERT_EQ(f.written.size(), 1u);
  EXPECT_EQ(f.written[0],
            "{\"schema\":2,\"ready\":0,\"error\":\"state_load_request_invalid\",\"frame\":1,\"openxr\":{"
            "\"session_generation\":0,\"submitted_session_generation\":0,\"running\":0,\"tracking\":0,"
            "\"submitted\":0,\"empty\":0,\"failures\":0},\"savestate\":{\"generation\":0,\"pending\":0}}\n");
  tick(2);
  EXPECT_EQ(f.written.size(), 1u) << "one receipt per session";
}

TEST_F(VrReady, ARefusedRequestOfStartUpIsReported) {
  f.env["PSX_LOAD_SLOT"] = "4";
  // The reason recorded at start-up is carried into the receipt word for word.
  openxr_ready_record_load_request_with(kHost, 4, "state_load_request_refused");
  tick(1);
  ASSERT_EQ(f.written.size(), 1u);
  EXPECT_NE(f.written[0].find("\"ready\":0,\"error\":\"state_load_request_refused\""), std::string::npos);
}

// The load is recognised by the savestate generation moving on from the 7 seen at the request. The
// submitted count at that moment, 150, becomes the mark to pass, so the receipt comes with 151 and
// proves a frame shown after the load.
TEST_F(VrReady, AFinishedLoadWaitsForFramesSubmittedAfterIt) {
  f.env["PSX_LOAD_SLOT"] = "3";
  f.status.generation = 7;
  openxr_ready_record_load_request_with(kHost, 3, nullptr);  // staged at start-up
  session(1, 100);
  tick(1);
  f.xr.submitted = 150;
  tick(2);
  EXPECT_TRUE(f.written.empty()) << "the load has not happened yet";

  f.status = SavestateStatus{8, 0, 1, 1, 3};  // slot 3 loaded
  tick(3);
  EXPECT_TRUE(f.written.empty()) << "no frame submitted since the load finished";
  f.xr.submitted = 151;
  f.xr.tracking = 1;
  tick(4);
  ASSERT_EQ(f.written.size(), 1u);
  EXPECT_EQ(f.written[0].rfind("{\"schema\":2,\"ready\":1,\"error\":\"\",\"frame\":4,\"openxr\":{\"session_generation\":1,"
                               "\"submitted_session_generation\":1,\"running\":1,\"tracking\":1,\"submitted\":151,",
                               0),
            0u)
      << f.written[0];

  // The counter carries on at 151 in the new session, so that is the new mark and 152 is the first
  // frame that counts.
  session(2, 151);  // a new VR session: a new receipt once it submits
  tick(5);
  EXPECT_EQ(f.written.size(), 1u);
  f.xr.submitted = 152;
  tick(6);
  ASSERT_EQ(f.written.size(), 2u);
  EXPECT_NE(f.written[1].find("\"ready\":1,\"error\":\"\",\"frame\":6,\"openxr\":{\"session_generation\":2,"),
            std::string::npos);
}

TEST_F(VrReady, AFailedLoadIsReported) {
  f.env["PSX_LOAD_SLOT"] = "3";
  openxr_ready_record_load_request_with(kHost, 3, nullptr);
  tick(1);
  // Generation 1 follows the 0 seen at the request, so the load has ended; the third value is 0
  // here and 1 in the successful load above. A failure is reported without waiting for frames.
  f.status = SavestateStatus{1, 0, 0, 1, 3};
  tick(2);
  ASSERT_EQ(f.written.size(), 1u);
  EXPECT_NE(f.written[0].find("\"ready\":0,\"error\":\"state_load_failed\",\"frame\":2,"), std::string::npos);
}

TEST_F(VrReady, WithoutALoadTheSessionAloneDecides) {
  session(1, 0);
  // The first tick only sets the mark at 0. The 5 frames that follow are not enough while the
  // session is stopped, and count as soon as it runs.
  tick(1);
  EXPECT_TRUE(f.written.empty()) << "nothing submitted beyond the session's start";
  f.xr.running = 0;
  f.xr.submitted = 5;
  tick(2);
  EXPECT_TRUE(f.written.empty()) << "not running";
  f.xr.running = 1;
  tick(3);
  EXPECT_EQ(f.written.size(), 1u);
}

TEST_F(VrReady, AFailedWriteIsRetriedOncePerSecond) {
  // Not a slot number, so a receipt is due at once and the failing write is the only obstacle.
  f.env["PSX_LOAD_SLOT"] = "x";
  f.write_ok = false;
  tick(1);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0], "quorvalen: cannot publish OpenXR startup receipt '/run/vr/ready.json': temporary write failed\n");
  // 999 ms after the failure is too early; one more makes 1000 and allows the next try. A receipt
  // that failed to write stays due until one succeeds.
  f.ms += 999;
  tick(2);
  EXPECT_EQ(f.log.size(), 1u);
  f.ms += 1;
  tick(3);
  EXPECT_EQ(f.log.size(), 2u);
  f.write_ok = true;
  f.ms += 1000;
  tick(4);
  EXPECT_EQ(f.written.size(), 1u);
}

}  // namespace
