// tests/state/start_diag_test.cpp — the Start-button traces: the exact "1"
// switch rule with its announcement, the bisect line, and the consumer's
// one line per edge and simulated frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "diag/switches.h"
#include "state/netplay/netplay_start_diag.h"

namespace {

// Clears all three switches before setting at most one, so no test inherits another's environment.
// The cache reset has to follow setenv, or a query could still answer from the value read before;
// a null name leaves every switch here unset.
void set_only(const char *name, const char *value) {
  for (const char *v : {"PSX_START_BISECT", "PSX_START_CONSUMER", "PSX_START_BISECT_NO_CATCHUP"}) unsetenv(v);
  if (name) setenv(name, value, 1);
  psx_switch_cache_reset();
  psx_start_diag_reset();
}

TEST(StartDiag, OnOnlyForExactlyOneAndAnnouncedOnce) {
  struct Case {
    const char *value;
    int on;
  };
  // "1 " and "11" begin with the accepted value, so a prefix match or a trimmed compare would fail
  // here.
  for (const Case &c : {Case{"1", 1}, Case{"1 ", 0}, Case{"yes", 0}, Case{"11", 0}, Case{"0", 0}}) {
    set_only("PSX_START_BISECT", c.value);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_start_bisect_enabled(), c.on) << "'" << c.value << "'";
    // The second query runs inside the same capture, so an announcement printed per call would
    // double the text compared below.
    EXPECT_EQ(psx_start_bisect_enabled(), c.on);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.on)
      EXPECT_EQ(err,
                "quorvalen: start-bisect ON (PSX_START_BISECT=1 — every SDL/cap/stage/sio Start sample; hold Start 1s "
                "offline + online; compare streams)\n");
    else
      EXPECT_EQ(err, "") << "'" << c.value << "'";
  }
  set_only("PSX_START_BISECT_NO_CATCHUP", "1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_start_bisect_no_catchup(), 1);
  // One switch being on leaves this other query at 0, and the exact compare below shows that it
  // printed nothing.
  EXPECT_EQ(psx_start_bisect_no_replay_produce(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvalen: start-bisect NO catch-up budget\n");
  set_only(nullptr, nullptr);
}

TEST(StartDiag, BisectLine) {
  set_only(nullptr, nullptr);
  EXPECT_EQ(psx_start_bisect_log("offline", 5, 1, 1, 1, 1, 1, 0, 0), 0) << "off";
  set_only("PSX_START_BISECT", "1");
  testing::internal::CaptureStderr();
  // Covers the odd inputs: a null path prints as "?", a capture value of -1 as "na", and the sio
  // value 7 is reduced to 1.
  EXPECT_EQ(psx_start_bisect_log(nullptr, 42, 1, -1, 0, 7, 1, 0, 1), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The wall time differs per run, so it is matched as digits while the other fields are fixed.
  EXPECT_TRUE(std::regex_search(err, std::regex("quorvalen: start-bisect n=1 mode=offline path=\\? wall_ms=[0-9]+ "
                                                "sim=42 sdl=1 cap=na deb=0 sio=1 latch=1 tip_hold=0 resim=1\n$")))
      << err;
  set_only(nullptr, nullptr);
}

TEST(StartDiag, ConsumerWritesOneLinePerEdgeAndFrame) {
  set_only(nullptr, nullptr);
  EXPECT_EQ(psx_start_consumer_offline_frame(), 0u) << "off";
  set_only("PSX_START_CONSUMER", "1");
  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_start_consumer_offline_frame(), 1u);
  EXPECT_EQ(psx_start_consumer_offline_frame(), 2u);
  EXPECT_EQ(psx_start_consumer_offline_frame(), 3u);
  // Pad bits are active low and Start is bit 3, so 0xFFF7 is pressed and 0xFFFF released.
  psx_start_consumer_note(0, 10, 0xFFF7);  // pressed, first line: "-"
  psx_start_consumer_note(0, 10, 0xFFF7);  // same frame, same state: nothing
  psx_start_consumer_note(0, 10, 0xFFFF);  // released in the same frame
  psx_start_consumer_note(0, 11, 0xFFFF);  // next frame, unchanged
  psx_start_consumer_note(0, 12, 0xFFF7);  // pressed
  psx_start_consumer_note(2, 12, 0xFFF7);  // no such slot
  const std::string err = testing::internal::GetCapturedStderr();
  std::string edges;
  const std::regex line(
      "n=([0-9]+) mode=offline sim=([0-9]+) slot=0 start=([01]) edge=(\\S+) buttons=([0-9a-f]{4}) "
      "wall_ms=[0-9]+ resim=0\n");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it)
    edges += (*it)[1].str() + ":" + (*it)[2].str() + ":" + (*it)[3].str() + ":" + (*it)[4].str() + ":" +
             (*it)[5].str() + " ";
  // Each entry is n:sim:start:edge:buttons. The third has no edge but is written because the frame
  // moved from 10 to 11; the repeated call in frame 10 takes no number, so n runs 1 to 4.
  EXPECT_EQ(edges, "1:10:1:-:fff7 2:10:0:↑:ffff 3:11:0:-:ffff 4:12:1:↓:fff7 ") << err;
  set_only(nullptr, nullptr);
}

}  // namespace
