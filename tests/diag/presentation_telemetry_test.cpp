// Presentation telemetry (cadence of presents) and the latency ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/telemetry/latency_ring.h"
#include "diag/telemetry/video_telemetry.h"
#include "tests/frontend/json_reader.h"

namespace {

using qvtest::JsonValue;

// The telemetry state outlives a test, so each one starts from a reset. Timestamps are passed in
// by the tests, which keeps the figures independent of the real clock.
class PresentTelemetry : public testing::Test {
 protected:
  void SetUp() override { psx_video_telemetry_reset_for_tests(); }
  // Presents at the given gaps (microseconds) after a first one at 1 s.
  static void presents(const std::vector<uint32_t> &gaps) {
    uint64_t t = 1000000;
    psx_video_telemetry_present_at(1, t);
    // The sum is kept in t, so n gaps make n + 1 presents and n intervals; an empty list leaves
    // one present and no interval.
    for (uint32_t g : gaps) psx_video_telemetry_present_at(1, t += g);
  }
};

TEST_F(PresentTelemetry, CadenceStatisticsTable) {
  struct Case {
    const char *what;
    std::vector<uint32_t> gaps;
    int window_ms;
    uint32_t swaps, p50, max, hitches;
  };
  std::vector<uint32_t> steady(30, 16667);
  std::vector<uint32_t> one_long = steady;
  one_long.push_back(50000);
  // Rows give the gaps, the window (0 for no limit) and the expected figures. The 50 ms window
  // holds the 50,000 us interval alone, as the next older one would bring it to 66,667; with no
  // steady intervals beside it, it is its own median and no hitch.
  const Case kCases[] = {
      {"nothing after the first present", {}, 0, 0, 0, 0, 0},
      {"steady 60 Hz", steady, 0, 30, 16667, 16667, 0},
      {"one long interval is a hitch", one_long, 0, 31, 16667, 50000, 1},
      {"a 50 ms window keeps the newest that fit", one_long, 50, 1, 50000, 50000, 0},
      {"a 100 ms window: 50,000 + 3 x 16,667 fit", one_long, 100, 3, 16667, 50000, 1},
  };
  for (const Case &c : kCases) {
    psx_video_telemetry_reset_for_tests();
    presents(c.gaps);
    PsxVideoCadence out{};
    psx_video_telemetry_cadence(c.window_ms, 0, &out);
    EXPECT_EQ(out.valid, 1) << c.what;
    EXPECT_EQ(out.swaps, c.swaps) << c.what;
    EXPECT_EQ(out.p50_us, c.p50) << c.what;
    EXPECT_EQ(out.max_us, c.max) << c.what;
    EXPECT_EQ(out.hitches, c.hitches) << c.what;
  }
  psx_video_telemetry_reset_for_tests();
  presents(steady);
  PsxVideoCadence out{};
  psx_video_telemetry_cadence(0, 0, &out);
  // 1,000,000 / 16,667 is 59.999, hence the tolerance.
  EXPECT_NEAR(out.fps, 60.0, 0.01);
  EXPECT_NEAR(out.span_ms, 30 * 16.667, 0.01);
  EXPECT_EQ(out.mean_us, 16667u);
}

TEST_F(PresentTelemetry, ResultsCountPresentsErrorsAndResets) {
  psx_video_telemetry_present_at(1, 1000);
  psx_video_telemetry_present_at(0, 2000);  // an error: no interval, no present
  psx_video_telemetry_present_at(0xFFFFFFFFu, 3000);  // negative: a present, status unavailable
  PsxVideoTelemetrySnapshot snap{};
  psx_video_telemetry_snapshot(&snap);
  EXPECT_EQ(snap.presents, 2u);
  EXPECT_EQ(snap.errors, 1u);
  EXPECT_EQ(snap.status_available, 0);
  PsxVideoCadence out{};
  // The second argument asks for a reset after the report: this call still counts the interval
  // from 1000 to 3000, and the next one starts empty.
  psx_video_telemetry_cadence(0, 1, &out);
  EXPECT_EQ(out.swaps, 1u) << "the error left the cadence alone";
  psx_video_telemetry_present_at(1, 4000);  // the reset: no interval from this one
  psx_video_telemetry_cadence(0, 0, &out);
  EXPECT_EQ(out.swaps, 0u);
  // Together with the present at 4000 this closes one interval of 1000 us.
  psx_video_telemetry_present_at(1, 5000);
  psx_video_telemetry_cadence(0, 0, &out);
  EXPECT_EQ(out.swaps, 1u);
  EXPECT_EQ(out.max_us, 1000u);

  psx_video_telemetry_compose(2, 3, 640, 480, 1920, 1080, 7, 8);
  psx_video_telemetry_snapshot(&snap);
  EXPECT_EQ(snap.valid, 1);
  EXPECT_EQ(snap.fields[0], 2);
  // The fields follow the argument order of the compose call, so index 5 is its sixth argument.
  EXPECT_EQ(snap.fields[5], 1080);
  char json[512];
  const int n = psx_video_telemetry_cadence_json(0, 0, json, sizeof json);
  JsonValue v;
  std::string error;
  // The function writes the members without enclosing braces and returns their length, so the
  // braces are added here to make a parseable object.
  ASSERT_TRUE(qvtest::parse_json("{" + std::string(json, size_t(n)) + "}", &v, &error)) << error << json;
  EXPECT_EQ(v.at("measurement").text, "host_api_completion");
  EXPECT_EQ(v.at("swaps").number, 1);
}

TEST(LatencyRing, StagesOutsideOneToThreeOrBeforeAFrameChangeNothing) {
  latency_ring_reset_for_tests();
  latency_ring_mark(LATENCY_PACED);  // no frame yet
  char text[4096];
  latency_ring_dump_json(text, sizeof text, 0);
  EXPECT_STREQ(text, "[]");
  latency_ring_frame_begin();
  // 0 and 4 lie just outside the accepted stages. After them the first frame gets no swap end and
  // the second no paced stamp, which is what makes the summary counts below differ.
  latency_ring_mark(0);
  latency_ring_mark(4);
  latency_ring_mark(LATENCY_PACED);
  latency_ring_mark(LATENCY_SWAP_BEGIN);
  latency_ring_frame_begin();
  latency_ring_mark(LATENCY_SWAP_BEGIN);
  latency_ring_mark(LATENCY_SWAP_END);
  latency_ring_set_backend("opengl-with-a-long-name");
  latency_ring_set_present_mode(0);

  JsonValue v;
  std::string error;
  latency_ring_dump_json(text, sizeof text, 0);
  ASSERT_TRUE(qvtest::parse_json(text, &v, &error)) << error << text;
  ASSERT_EQ(v.items.size(), 2u);
  EXPECT_EQ(v.items[0].at("input").number, 0.0);
  EXPECT_GE(v.items[0].at("paced").number, 0.0);
  EXPECT_EQ(v.items[0].at("swap_end").number, -1.0) << "not stamped";
  EXPECT_EQ(v.items[1].at("paced").number, -1.0);

  latency_ring_summary_json(text, sizeof text, 0);
  JsonValue summary;
  ASSERT_TRUE(qvtest::parse_json(text, &summary, &error)) << error << text;
  EXPECT_EQ(summary.at("backend").text, "opengl-with-a-l") << "15 characters kept";
  EXPECT_EQ(summary.at("present_mode").number, 0);
  EXPECT_EQ(summary.at("frames").number, 2);
  EXPECT_EQ(summary.at("swap_block").at("n").number, 1) << "only the frame with both swap stamps";
  // Both frames have a swap begin, so this count is 2 even though the first never got a swap end.
  EXPECT_EQ(summary.at("input_to_swap").at("n").number, 2);
  EXPECT_EQ(summary.at("input_to_paced").at("n").number, 1);
  // Two frame starts have one gap between them.
  EXPECT_EQ(summary.at("frame_period").at("n").number, 1);
}

}  // namespace
