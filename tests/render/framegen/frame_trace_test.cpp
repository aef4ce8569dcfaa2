// The frame trace: configuration from the environment, the record's life,
// the ring, and the three text exports read back by real parsers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/framegen/render_pass/frame_trace.h"
#include "tests/support/temp_files.h"

namespace {

// Drives the trace through its C entry points with a millisecond clock that moves only when a test
// assigns it, so times and ages come out exact. A record goes through open, then adds, notes and
// results, then commit; only after the commit do the tests look at it, through the read call or an
// export. The trace is process-wide state, so the fixture configures and resets it before each of
// its tests. Exports are measured first, filled second, and the larger ones are handed to a Python
// script.
uint64_t s_now_ms = 0;
uint64_t test_clock() { return s_now_ms; }

struct TraceTest : ::testing::Test {
  void SetUp() override {
    setenv("PSX_FRAME_TRACE", "1", 1);
    // An unset capacity keeps the one configured before, which the config test leaves at 2048.
    unsetenv("PSX_FRAME_TRACE_CAP");
    psx_frame_trace_configure_from_env();
    psx_frame_trace_set_clock(test_clock);
    // The reset has to forget the last clock reading too: one test runs the clock up to 1160, and
    // a later one expects a record opened at 1000.
    psx_frame_trace_reset();
    s_now_ms = 1000;
  }
  void TearDown() override { unsetenv("PSX_FRAME_TRACE"); }
};

// The time on stage 1 keeps the record from counting as missing. A failed assertion here returns
// from this helper only; the calling test goes on.
void commit_timed(uint32_t us) {
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_frame_trace_add(1, us);
  psx_frame_trace_commit();
}

// A null buffer asks for the length alone, and a max of 0 exports all records held. The second
// call gets n + 1 bytes for the terminator, which the resize then drops.
std::string export_text(int (*fn)(char *, int, size_t), size_t max = 0) {
  const int n = fn(nullptr, 0, max);
  std::string text(size_t(n) + 1, '\0');
  EXPECT_EQ(fn(text.data(), n + 1, max), n) << "measuring and filling give the same length";
  text.resize(size_t(n));
  return text;
}

// Runs a python3 check over the text; its exit status 0 means it passed.
int python_check(const std::string &text, const std::string &script) {
  const std::string data =
      qv::test::write_process_file("frame_trace_export", ".txt", std::vector<uint8_t>(text.begin(), text.end()));
  const std::string code =
      qv::test::write_process_file("frame_trace_check", ".py", std::vector<uint8_t>(script.begin(), script.end()));
  const std::string cmd = "python3 '" + code + "' '" + data + "'";
  // The result is 0 only if the shell ran python3 and the script reached its end; a failed Python
  // assert exits with 1.
  return std::system(cmd.c_str());
}

// Rows run in order: a capacity below 64, or no value, keeps the one before.
TEST(FrameTraceConfig, EnvironmentSetsSwitchAndCapacity) {
  struct Case {
    const char *trace;  // null: unset
    const char *cap;    // null: unset
    int enabled;
    uint32_t capacity;
  };
  // A capacity is rounded up to a power of two and capped at 4096: 100 becomes 128, 5000 becomes
  // 4096. Hexadecimal is read as well, so 0x40 is 64. Capacity is taken even while the switch is
  // off, as the third row shows.
  const Case kCases[] = {
      {nullptr, "2048", 0, 2048}, {"", "63", 0, 2048},   {"0", "64", 0, 64},    {"1", "100", 1, 128},
      {"on", "5000", 1, 4096},    {"yes", "0x40", 1, 64}, {"1", nullptr, 1, 64}, {"1", "", 1, 64},
  };
  for (const Case &c : kCases) {
    if (c.trace) setenv("PSX_FRAME_TRACE", c.trace, 1);
    else unsetenv("PSX_FRAME_TRACE");
    if (c.cap) setenv("PSX_FRAME_TRACE_CAP", c.cap, 1);
    else unsetenv("PSX_FRAME_TRACE_CAP");
    psx_frame_trace_configure_from_env();
    EXPECT_EQ(psx_frame_trace_enabled(), c.enabled) << (c.trace ? c.trace : "unset");
    EXPECT_EQ(psx_frame_trace_capacity(), c.capacity) << (c.cap ? c.cap : "unset");
  }
  // The table ends at 64, and unsetting the variable would keep that. 2048 is configured
  // explicitly because the ring and JSON tests below count on it.
  setenv("PSX_FRAME_TRACE_CAP", "2048", 1);
  psx_frame_trace_configure_from_env();
  unsetenv("PSX_FRAME_TRACE_CAP");
  unsetenv("PSX_FRAME_TRACE");
}

TEST_F(TraceTest, ARecordOpensOnceAndCommitsWhole) {
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_frame_trace_add(3, 250);
  // 250 + 0xFFFFFFFF would wrap to 249 in 32 bits; the sum has to stay at the maximum instead.
  psx_frame_trace_add(3, 0xFFFFFFFFull);  // saturates
  // The exports list 29 stages, so 28 is the last valid index and 29 the first one ignored.
  psx_frame_trace_add(29, 5);             // no such stage
  psx_frame_trace_draw(1, 40, 12);
  psx_frame_trace_note("a note of thirty characters..");
  EXPECT_EQ(psx_frame_trace_open(), 0) << "a second open leaves the first record";
  // An eye index of -5 is stored as -1.
  psx_frame_trace_result(0, 0, -5, "eye_capture");
  psx_frame_trace_commit();

  FrameTraceRecord r[2];
  ASSERT_EQ(psx_frame_trace_read(r, 2), 1u);
  EXPECT_EQ(r[0].seq, 1u);
  EXPECT_EQ(r[0].open_ms, 1000u);
  EXPECT_EQ(r[0].stages_us[3], 0xFFFFFFFFu);
  EXPECT_EQ(r[0].prims_r, 40u);
  EXPECT_EQ(r[0].prims, 40u);
  EXPECT_EQ(r[0].tex_prims, 12u);
  EXPECT_STREQ(r[0].note, "a note of thirty charac");  // 23 characters kept
  EXPECT_EQ(std::string(r[0].note).size(), 23u);
  EXPECT_EQ(r[0].eye_failed, -1);
  // Equality, not a bit test: a note set through this entry must not raise the scene flag, unlike
  // the mod entry in the last test.
  EXPECT_EQ(r[0].flags, unsigned(FRAME_TRACE_STALE | FRAME_TRACE_FAILED));
  EXPECT_STREQ(r[0].failure, "eye_capture");
}

TEST_F(TraceTest, RecordsWithoutTimesAreMissingUnlessShed) {
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_frame_trace_commit();
  ASSERT_EQ(psx_frame_trace_open(), 1);
  // An attempt without any stage time marks the record as shed, which explains the absent times
  // and keeps it out of the missing count.
  psx_frame_trace_attempt(7, 3, 40);
  psx_frame_trace_commit();
  FrameTraceRecord r[2];
  ASSERT_EQ(psx_frame_trace_read(r, 2), 2u);
  EXPECT_EQ(psx_frame_trace_missing(), 1u);
  EXPECT_TRUE(r[0].flags & FRAME_TRACE_NO_TELEMETRY);
  EXPECT_FALSE(r[1].flags & FRAME_TRACE_NO_TELEMETRY);
  EXPECT_TRUE(r[1].flags & FRAME_TRACE_SHED);
}

TEST_F(TraceTest, PairAgeCountsFromTheLastPublishedPairAndTheClockNeverGoesBack) {
  commit_timed(1);  // before any publication: age 0
  s_now_ms = 1100;
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_frame_trace_add(1, 5);
  psx_frame_trace_result(1, 9, -1, nullptr);
  psx_frame_trace_commit();
  // The trace holds the time at 1100. Unsigned 1050 - 1100 would otherwise give a huge pair age.
  s_now_ms = 1050;  // a clock that steps back
  commit_timed(1);
  FrameTraceRecord r[3];
  ASSERT_EQ(psx_frame_trace_read(r, 3), 3u);
  EXPECT_EQ(r[0].pair_age_ms, 0u);
  EXPECT_EQ(r[1].pair_age_ms, 0u);
  EXPECT_EQ(r[1].source, 1);
  EXPECT_EQ(r[2].open_ms, 1100u);
  EXPECT_EQ(r[2].pair_age_ms, 0u);
  s_now_ms = 1160;
  commit_timed(1);
  // With room for one record the read returns the newest, here the fourth: 1160 - 1100 = 60.
  ASSERT_EQ(psx_frame_trace_read(r, 1), 1u);
  EXPECT_EQ(r[0].pair_age_ms, 60u);
}

TEST_F(TraceTest, TheRingKeepsTheNewestRecords) {
  // One record more than the ring holds, so sequence number 1 is overwritten and counted as
  // dropped. Reading goes from oldest to newest, 2 to 2049.
  for (int i = 0; i < 2049; ++i) commit_timed(1);
  EXPECT_EQ(psx_frame_trace_dropped(), 1u);
  std::vector<FrameTraceRecord> all(4096);
  ASSERT_EQ(psx_frame_trace_read(all.data(), all.size()), 2048u);
  EXPECT_EQ(all[0].seq, 2u);
  EXPECT_EQ(all[2047].seq, 2049u);
}

TEST_F(TraceTest, FlagNamesJoinAndCutShort) {
  char out[96];
  EXPECT_STREQ(psx_frame_trace_flag_names(FRAME_TRACE_PUBLISHED | FRAME_TRACE_SCENE | FRAME_TRACE_XR_REPEAT, out,
                                          sizeof out),
               "published|scene|xr_repeat");
  EXPECT_STREQ(psx_frame_trace_flag_names(0, out, sizeof out), "");
  // Room for 11 characters and the terminator: "stale|io|" takes 9, which leaves 2 for the third
  // name.
  char small[12];
  EXPECT_STREQ(psx_frame_trace_flag_names(FRAME_TRACE_STALE | FRAME_TRACE_NO_TELEMETRY | FRAME_TRACE_IO, small,
                                          sizeof small),
               "stale|io|no")
      << "the piece that does not fit is cut short, and nothing follows it";
  EXPECT_STREQ(psx_frame_trace_flag_names(1, nullptr, 10), "");
}

TEST_F(TraceTest, EmptyRingExports) {
  EXPECT_EQ(export_text(psx_frame_trace_to_chrome_json), "{\"traceEvents\":[]}");
  const std::string csv = export_text(psx_frame_trace_to_csv);
  EXPECT_EQ(csv.find('\n'), csv.size() - 1) << "the header line only";
  EXPECT_NE(export_text(psx_frame_trace_to_json).find("\"records\":[]"), std::string::npos);
  char buf[4];
  // A real buffer of size 0 or less gives 0; it is the null pointer, not the size, that asks for a
  // measurement.
  EXPECT_EQ(psx_frame_trace_to_json(buf, -1, 0), 0);
  EXPECT_EQ(psx_frame_trace_to_json(buf, 0, 0), 0);
  const int n = psx_frame_trace_to_json(buf, sizeof buf, 0);
  EXPECT_GT(n, 3);
  EXPECT_STREQ(buf, "{\"e") << "cut to the buffer and terminated";
}

// Two records with awkward text, parsed by Python's json and csv modules.
TEST_F(TraceTest, ExportsParseAsJsonCsvAndTraceEvents) {
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_frame_trace_add(2, 100);
  psx_frame_trace_add(5, 40);
  // Quotes, a backslash and a newline, which JSON has to escape.
  psx_frame_trace_note("say \"hi\"\\\n");
  psx_frame_trace_result(1, 77, -1, nullptr);
  psx_frame_trace_commit();
  s_now_ms = 1020;
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_frame_trace_add(1, 300);
  psx_frame_trace_add(28, 7);
  psx_frame_trace_result(0, 0, 1, "eye,capture");
  psx_frame_trace_commit();

  // The raw string passes backslashes through untouched, so Python itself turns the expected note
  // into a backslash and a newline.
  EXPECT_EQ(python_check(export_text(psx_frame_trace_to_json), R"(
import json, sys
d = json.load(open(sys.argv[1]))
assert d["count"] == 2 and d["capacity"] == 2048 and d["dropped"] == 0, d
r = d["records"]
assert [x["seq"] for x in r] == [1, 2]
assert r[0]["note"] == 'say "hi"\\\n', r[0]["note"]
assert r[0]["stages_us"]["eye_begin_l"] == 100 and r[0]["stages_us"]["eye_restore_l"] == 40
assert len(r[0]["stages_us"]) == 29
assert r[1]["failure"] == "eye,capture" and r[1]["eye_failed"] == 1 and r[1]["flags"] == 10
)"),
            0);
  // A max of 1 leaves the header and the newest record. Its failure text contains a comma, so the
  // column count holds only if the field is quoted.
  EXPECT_EQ(python_check(export_text(psx_frame_trace_to_csv, 1), R"(
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
assert len(rows) == 2, rows
head, row = rows
assert len(head) == len(row) == 24 + 29 + 2, (len(head), len(row))
rec = dict(zip(head, row))
assert rec["seq"] == "2" and rec["flags"] == "stale|failed" and rec["failure"] == "eye,capture"
assert rec["pair_total"] == "300" and rec["game_select"] == "7" and rec["streak_ms"] == "0"
)"),
            0);
  // Timestamps are microseconds, 1000 ms becoming 1000000, and the stages of a record are laid end
  // to end: the second starts at 1000000 + 100. Stages without time produce no event.
  EXPECT_EQ(python_check(export_text(psx_frame_trace_to_chrome_json), R"(
import json, sys
ev = json.load(open(sys.argv[1]))["traceEvents"]
assert [e["name"] for e in ev] == ["eye_begin_l", "eye_restore_l", "pair_total", "game_select"], ev
assert all(e["ph"] == "X" and e["pid"] == 1 and e["tid"] == 1 for e in ev)
assert ev[0]["ts"] == 1000000 and ev[0]["dur"] == 100
assert ev[1]["ts"] == 1000100 and ev[1]["dur"] == 40
assert ev[2]["ts"] == 1020000 and ev[3]["ts"] == 1020300
assert ev[0]["args"]["flags"] == "published" and ev[0]["args"]["pair_id"] == 77
)"),
            0);
}

TEST_F(TraceTest, ModNotesMarkTheSceneAndStageTimersNeedATracedEye) {
  ASSERT_EQ(psx_frame_trace_open(), 1);
  psx_mod_frame_trace_note("boss room");
  psx_mod_frame_trace_stage_begin(22);
  psx_mod_frame_trace_stage_end(22);  // no traced eye: nothing
  psx_frame_trace_stage_eye(0);
  psx_mod_frame_trace_stage_end(23);  // never begun: nothing
  psx_mod_frame_trace_stage_begin(23);
  psx_mod_frame_trace_stage_end(23);
  // An index of -1 ends the traced eye. The time added next makes the record count as timed
  // whatever stage 23 measured.
  psx_frame_trace_stage_eye(-1);
  psx_frame_trace_add(1, 1);
  psx_frame_trace_commit();
  FrameTraceRecord r;
  ASSERT_EQ(psx_frame_trace_read(&r, 1), 1u);
  EXPECT_STREQ(r.note, "boss room");
  EXPECT_TRUE(r.flags & FRAME_TRACE_SCENE);
  EXPECT_EQ(r.stages_us[22], 0u);
}

}  // namespace
