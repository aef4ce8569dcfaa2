// The debug commands over the server's own trace rings, the dispatch trace,
// the probes and the host timing rings: each request line is run the way
// the server's poll runs it and its reply read back as JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_start.h"
#include "diag/server/debug_traces.h"
#include "diag/telemetry/host_sampler.h"
#include "diag/telemetry/host_span_ring.h"
#include "diag/trace/event_ring.h"
#include "diag/trace/fntrace.h"
#include "tests/frontend/json_reader.h"
#include "tests/support/temp_files.h"

using namespace qv::diag;

namespace {

namespace fs = std::filesystem;
using qvtest::JsonValue;

// The command tables under test. SetUp registers them and the first test walks every row, so a
// command added to one of these tables is run there without further edits. A row with a null name
// ends each table.
const DebugCommandRow *const kSets[] = {kDebugThreadTraceCommands, kDebugFnTraceCommands, kDebugProbeCommands,
                                        kDebugHostProfileCommands};

// Every test goes through text: it sends one request line and looks only at the reply, apart from
// the few checks that read the probe state or call the recorders directly. The helpers are static
// because all the state they touch belongs to the process, not to the fixture.
class DebugTraceCommands : public ::testing::Test {
 protected:
  // The rings, the arming state and the registered commands outlive a test, so each test starts by
  // clearing them. Two tests expect the reply "not initialized" before they call
  // debug_traces_alloc, which holds only if the rings an earlier test allocated are gone by then.
  void SetUp() override {
    debug_commands_reset_for_tests();
    for (const DebugCommandRow *rows : kSets) ASSERT_EQ(debug_commands_register(rows), 0);
    debug_traces_reset_for_tests();
    debug_start_reset_for_tests();
    debug_hooks_reset_for_tests();
    fntrace_reset_for_tests();
  }

  // The reply's lines joined: a command that answers in several lines still
  // forms one JSON object.
  static std::string raw(const std::string &line) {
    // The command writes into a shared reply buffer, which is opened before the line runs and
    // closed before it is read. The text is copied out with its length, so the string stays valid
    // when the next command reuses the buffer.
    debug_reply_begin();
    debug_server_run_line(line.c_str());
    debug_reply_end();
    return std::string(debug_reply_data(), debug_reply_length());
  }
  // Runs a line and parses the reply. getline strips each newline and an empty line adds nothing,
  // so a reply spread over several lines, with or without a blank one at its end, is parsed as one
  // object. Use raw instead where the line structure itself is being checked.
  static JsonValue run(const std::string &line) {
    std::string joined, piece;
    std::istringstream lines(raw(line));
    while (std::getline(lines, piece)) joined += piece;
    JsonValue v;
    std::string error;
    // A parse failure is recorded but does not stop the test, so the caller goes on with whatever
    // v holds and may report further failures. The first message, with the start of the reply, is
    // the one to read.
    EXPECT_TRUE(qvtest::parse_json(joined, &v, &error)) << error << "\n" << joined.substr(0, 400);
    return v;
  }
  // A count of zero does not tell an empty list from an absent one. Tests for which that matters
  // check the kind of the value as well.
  static size_t count_of(const JsonValue &v, const char *key) { return v.at(key).items.size(); }
  // The "seq" of each listed entry, in reply order.
  static std::vector<int> seqs_of(const std::string &line) {
    const JsonValue v = run(line);
    std::vector<int> got;
    for (const JsonValue &e : v.at("entries").items) got.push_back(static_cast<int>(e.at("seq").number));
    return got;
  }
  // JSON numbers are read as double, which holds every 32-bit value exactly, so comparing with ==
  // is sound for the counters and sequence numbers here.
  static double num(const JsonValue &v, const char *key) { return v.at(key).number; }
};

// Builds an entry with all other fields zero. It sets no sequence number: the tests expect entries
// to be numbered from 0 in the order they are appended.
DebugThreadEntry thread_entry(uint32_t kind, uint32_t cur, uint32_t tgt, uint32_t frame) {
  DebugThreadEntry e{};
  e.kind = kind;
  e.current_tcb = cur;
  e.target_tcb = tgt;
  e.frame = frame;
  return e;
}

// ---- every command answers JSON in the state this build leaves -----------------------------------

TEST_F(DebugTraceCommands, EveryCommandAnswersOneJsonObjectCarryingItsId) {
  const qv::test::TestFolder folder("EveryCommandAnswers");  // event_ring_dump writes its default file
  for (const DebugCommandRow *rows : kSets)
    for (const DebugCommandRow *r = rows; r->name; ++r) {
      // This command sends no reply, and empty text would fail to parse in run. It is checked
      // through raw after the loop.
      if (std::string(r->name) == "synth_recurse") continue;
      SCOPED_TRACE(r->name);
      // The lines carry no arguments, so a command that requires one answers with an error. That
      // is why only the presence of a boolean ok is checked below and not its value.
      const JsonValue v = run(std::string("{\"cmd\":\"") + r->name + "\",\"id\":7}");
      EXPECT_EQ(num(v, "id"), 7);
      EXPECT_EQ(v.at("ok").kind, JsonValue::Bool);
    }
  EXPECT_EQ(raw("{\"cmd\":\"synth_recurse\",\"id\":1}"), "") << "no reply at all";
}

TEST_F(DebugTraceCommands, EmptyRingsAnswerZeroTotalsAndEmptyLists) {
  struct Case {
    const char *line;
    const char *list;
  } cases[] = {
      {R"({"cmd":"thread_trace"})", "entries"},        {R"({"cmd":"restore_trace"})", "entries"},
      {R"({"cmd":"sreg_trace_dump"})", "entries"},     {R"({"cmd":"probe_trace"})", "entries"},
      {R"({"cmd":"bioscall_dump"})", "counts"},        {R"({"cmd":"bioscall_dump","tail":5})", "entries"},
      {R"({"cmd":"unknown_dispatch_log"})", "summary"}, {R"({"cmd":"fntrace_dump"})", "entries"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const JsonValue v = run(c.line);
    EXPECT_TRUE(v.at("ok").flag);
    EXPECT_EQ(num(v, "total"), 0);
    // Checked before the count, so that a reply without the list cannot pass for one with an empty
    // list.
    EXPECT_EQ(v.at(c.list).kind, JsonValue::Array);
    EXPECT_EQ(count_of(v, c.list), 0u);
  }
  const JsonValue stats = run(R"({"cmd":"sreg_trace_stats"})");
  // The capacity is reported even though nothing has been recorded yet.
  EXPECT_EQ(num(stats, "capacity"), 262144);
  EXPECT_FALSE(run(R"({"cmd":"sreg_trace_find"})").at("found").flag);
  // The reply gives the number of entries it could really take, not the number asked for: 5
  // requested, 0 held, 0 reported.
  EXPECT_EQ(num(run(R"({"cmd":"bioscall_dump","tail":5})"), "tail"), 0);
  const JsonValue host = run(R"({"cmd":"host_profile"})");
  EXPECT_EQ(num(host, "supported"), 0);
  EXPECT_EQ(host.at("image_base").text, "0x0");
  EXPECT_EQ(count_of(host, "top") + count_of(host, "modules"), 0u);
  // The expected value is the largest 32-bit unsigned number, written as a double because that is
  // what num returns.
  EXPECT_EQ(num(run(R"({"cmd":"ce_profile"})").at("ce"), "cur_frame"), 4294967295.0);
}

// The sampler this build lacks, stood in for by recorded samples: the
// filters, the binning by address, the order by count (first binned first
// among equals) and the attribution of each address to its module.
void sampled_function() {}

// The sampler is reset at both ends of this test, since SetUp does not reset it by name and
// recorded samples would otherwise be carried into other tests.
TEST_F(DebugTraceCommands, HostProfileAggregatesTheSamplesThatPassItsFilters) {
  host_sampler_reset_for_tests();
  // The address of a function in this program, so that the module lookup has something to
  // attribute to the executable. It is only used as a number and the function is never called
  // through it.
  const uint64_t exe = reinterpret_cast<uintptr_t>(&sampled_function);
  // Each sample is address, frame, pass. With frames 2 to 5, both ends included, the samples at
  // positions 1, 2, 4, 5, 6 and 7 pass: two each for 0, exe and exe + 4. Their counts are equal,
  // so they are listed in the order in which they were first met, with 0 in front. Moving a sample
  // changes these expected orders.
  const HostSample samples[] = {{exe, 1, 0}, {0, 5, 1}, {exe, 2, 0}, {0x10, 9, 0}, {exe + 4, 4, 0},
                                {0, 5, 1},   {exe, 3, 0}, {exe + 4, 4, 0}, {exe + 4, 6, 0}};
  for (const HostSample &sample : samples) host_sampler_record_for_tests(&sample);
  struct Row {
    const char *line;
    double samples;
    std::vector<std::pair<uint64_t, double>> top;
  } rows[] = {
      {R"({"cmd":"host_profile"})", 9, {{exe, 3}, {exe + 4, 3}, {0, 2}, {0x10, 1}}},
      {R"({"cmd":"host_profile","top":2})", 9, {{exe, 3}, {exe + 4, 3}}},
      {R"({"cmd":"host_profile","frame_lo":4})", 6, {{exe + 4, 3}, {0, 2}, {0x10, 1}}},
      {R"({"cmd":"host_profile","frame_lo":2,"frame_hi":5})", 6, {{0, 2}, {exe, 2}, {exe + 4, 2}}},
      {R"({"cmd":"host_profile","pass":1})", 2, {{0, 2}}},
      {R"({"cmd":"host_profile","since":7})", 2, {{exe + 4, 2}}},
      {R"({"cmd":"host_profile","since":99})", 9, {{exe, 3}, {exe + 4, 3}, {0, 2}, {0x10, 1}}},  // outside: oldest
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.line);
    const JsonValue v = run(r.line);
    // seq counts all samples recorded, whatever the filters; samples counts only those that pass
    // them.
    EXPECT_EQ(num(v, "seq"), 9);
    EXPECT_EQ(num(v, "samples"), r.samples);
    EXPECT_EQ(num(v, "unbinned"), 0);
    // This has to stop the test on a mismatch, because the loop below indexes the reply by the
    // expected length.
    ASSERT_EQ(count_of(v, "top"), r.top.size());
    for (size_t i = 0; i < r.top.size(); ++i) {
      char address[24];
      // Addresses in this reply are 64-bit and carry no leading zeros, so 0 is "0x0". The 32-bit
      // addresses of the other commands are padded to eight digits, as in "0x00001000".
      std::snprintf(address, sizeof address, "0x%llX", static_cast<unsigned long long>(r.top[i].first));
      EXPECT_EQ(v.at("top").items[i].items[0].text, address) << i;
      EXPECT_EQ(v.at("top").items[i].items[1].number, r.top[i].second) << i;
    }
  }
  // Modules in the order their first address was binned, each the sum of
  // its addresses.
  const JsonValue all = run(R"({"cmd":"host_profile"})");
  // Address exe is met first, then 0, then 0x10, which gives the module order. The executable's 6
  // is 3 samples at exe plus 3 at exe + 4.
  ASSERT_EQ(count_of(all, "modules"), 3u);
  EXPECT_EQ(all.at("modules").items[0].items[0].text, "(exe)");
  EXPECT_EQ(all.at("modules").items[0].items[1].number, 6);
  EXPECT_EQ(all.at("modules").items[1].items[0].text, "(non-image pc)");
  EXPECT_EQ(all.at("modules").items[1].items[1].number, 2);
  EXPECT_EQ(all.at("modules").items[2].items[0].text, "(unknown)");
  host_sampler_reset_for_tests();
}

// ---- thread, restore, saved-register and probe traces ----------------------------------------------

TEST_F(DebugTraceCommands, ThreadTraceFiltersAndOrder) {
  debug_thread_trace_append(thread_entry(8, 0x100, 0x200, 1));
  debug_thread_trace_append(thread_entry(9, 0x200, 0x100, 2));
  debug_thread_trace_append(thread_entry(8, 0x300, 0x400, 3));
  debug_thread_trace_append(thread_entry(1, 0x400, 0x300, 4));
  // The four entries get sequence numbers 0 to 3. A count keeps the newest matches but lists them
  // oldest first, hence 2, 3; newest reverses the listing to 3, 2. tcb matches either side of a
  // switch, so 0x100 finds entry 0 as current and entry 1 as target, while current_tcb looks at
  // one side only. frame_hi is inclusive: frames 2 to 3 give entries 1 and 2.
  struct Case {
    const char *line;
    std::initializer_list<int> seqs;
  } cases[] = {
      {R"({"cmd":"thread_trace"})", {0, 1, 2, 3}},
      {R"({"cmd":"thread_trace","count":0})", {}},
      {R"({"cmd":"thread_trace","count":2})", {2, 3}},
      {R"({"cmd":"thread_trace","newest":1,"count":2})", {3, 2}},
      {R"({"cmd":"thread_trace","kind":8})", {0, 2}},
      {R"({"cmd":"thread_trace","tcb":"0x100"})", {0, 1}},
      {R"({"cmd":"thread_trace","current_tcb":"0x300"})", {2}},
      {R"({"cmd":"thread_trace","frame_lo":2,"frame_hi":3})", {1, 2}},
      {R"({"cmd":"thread_trace","seq_lo":3})", {3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(seqs_of(c.line), std::vector<int>(c.seqs));
    EXPECT_EQ(num(run(c.line), "emitted"), static_cast<double>(c.seqs.size()));
  }
  run(R"({"cmd":"thread_trace_clear"})");
  EXPECT_EQ(num(run(R"({"cmd":"thread_trace"})"), "total"), 0);
}

// Looking back 10 from byte 3 would start at -7. The window has to stop at 0 rather than wrap
// round as an unsigned number, or the entry at byte 0 would be lost. With no reach forward given,
// the default takes in 19 and leaves out 20, so those two values pin its edge.
TEST_F(DebugTraceCommands, RestoreTraceWindowLooksAroundAByteSequence) {
  for (uint32_t b : {0u, 5u, 19u, 20u, 40u}) {
    DebugRestoreEntry e{};
    // Kind 2 has a name in the reply and kind 9 has none, which covers both the lookup and its
    // fallback to "unknown".
    e.kind = b == 5 ? 2 : 9;
    e.byte_seq = b;
    debug_restore_trace_append(e);
  }
  const JsonValue v = run(R"({"cmd":"restore_trace_window","byte_seq":3,"before":10})");
  std::vector<int> got;
  for (const JsonValue &e : v.at("entries").items) got.push_back(static_cast<int>(num(e, "byte_seq")));
  EXPECT_EQ(got, (std::vector<int>{0, 5, 19}));
  EXPECT_EQ(v.at("entries").items[1].at("name").text, "rfe_escape");
  EXPECT_EQ(v.at("entries").items[0].at("name").text, "unknown");
  // A negative byte_seq is answered exactly like a missing one.
  for (const char *bad : {R"({"cmd":"restore_trace_window"})", R"({"cmd":"restore_trace_window","byte_seq":-1})"})
    EXPECT_EQ(run(bad).at("error").text, "missing byte_seq");
  EXPECT_EQ(count_of(run(R"({"cmd":"restore_trace","count":2})"), "entries"), 2u);
}

TEST_F(DebugTraceCommands, SavedRegisterDumpAndSearch) {
  for (uint32_t i = 0; i < 6; ++i) {
    DebugSregEntry e{};
    e.frame = 10 + i;
    e.tcb = i % 2 ? 0xA0 : 0xB0;
    // Entry 4 alone has both this function address and s[0] equal to 0, the two things a search
    // without options asks for. Being even, it belongs to tcb 0xB0, so the same search limited to
    // 0xA0 must fail until both conditions are switched off.
    e.func = i == 4 ? 0x800171D4 : 0x80010000;
    e.s[0] = i == 4 ? 0 : 1;
    debug_sreg_trace_append(e);
  }
  // Frames 10, 11 and 12 pass the filter, and a count of 1 takes the oldest of them, sequence 0.
  const JsonValue only_hi = run(R"({"cmd":"sreg_trace_dump","frame_hi":12,"count":1})");
  ASSERT_EQ(count_of(only_hi, "entries"), 1u);
  EXPECT_EQ(num(only_hi.at("entries").items[0], "seq"), 0) << "a filter starts from the oldest entry";
  EXPECT_EQ(count_of(run(R"({"cmd":"sreg_trace_dump","tcb":"0xA0"})"), "entries"), 3u);
  const JsonValue found = run(R"({"cmd":"sreg_trace_find","window":1})");
  ASSERT_TRUE(found.at("found").flag);
  EXPECT_EQ(num(found, "match_seq"), 4);
  EXPECT_EQ(num(found, "match_frame"), 14);
  // A window of 1 lists the match with one neighbour on each side: entries 3, 4 and 5.
  EXPECT_EQ(count_of(found, "entries"), 3u);
  EXPECT_TRUE(run(R"({"cmd":"sreg_trace_find","tcb":"0xB0"})").at("found").flag);
  EXPECT_FALSE(run(R"({"cmd":"sreg_trace_find","tcb":"0xA0"})").at("found").flag) << "no yield with s0 0 there";
  EXPECT_TRUE(run(R"({"cmd":"sreg_trace_find","tcb":"0xA0","yield_only":0,"zero":0})").at("found").flag);
  run(R"({"cmd":"sreg_trace_clear"})");
  EXPECT_EQ(num(run(R"({"cmd":"sreg_trace_stats"})"), "total"), 0);
}

TEST_F(DebugTraceCommands, ProbeTraceLinesFormOneObject) {
  for (uint32_t i = 0; i < 3; ++i) {
    DebugProbeEntry e{};
    e.pc = 0x80001000 + i;
    debug_probe_trace_append(e);
  }
  // Read raw because run drops the line ends that are being checked here.
  const std::string reply = raw(R"({"cmd":"probe_trace","count":2})");
  EXPECT_EQ(reply.substr(reply.size() - 4), "]}\n\n") << "the closing line and an empty one";
  const JsonValue v = run(R"({"cmd":"probe_trace","count":2})");
  ASSERT_EQ(count_of(v, "entries"), 2u);
  // Of three entries the newest two are kept and listed oldest first, so the list starts with the
  // second one recorded.
  EXPECT_EQ(v.at("entries").items[0].at("pc").text, "0x80001001");
}

TEST_F(DebugTraceCommands, BiosCallCountsAndEntriesFilter) {
  // Shows up as current_func in the listed entries. It is set back to 0 once they have been read,
  // so that it does not carry over into later tests.
  g_debug_current_func_addr = 0x80077000;
  for (uint32_t index : {0x3Fu, 0x3Fu, 0x17u}) psx_bioscall_record(0xA0, index, 0x500, 1, 2, 3, 4, 0x80010000);
  psx_bioscall_record(0xB0, 0x3F, 0x600, 1, 2, 3, 4, 0x80010000);
  // Four calls make three distinct pairs of table and index: 0xA0 with 0x3F twice, 0xA0 with 0x17,
  // and 0xB0 with 0x3F. The index is given in decimal, so 63 is 0x3F and matches in both tables,
  // while 23 is 0x17. Without tail the reply has one row per pair; with tail it lists single
  // calls, and a filter then applies to those.
  struct Case {
    const char *line;
    size_t rows;
  } cases[] = {
      {R"({"cmd":"bioscall_dump"})", 3},
      {R"({"cmd":"bioscall_dump","index":63})", 2},
      {R"({"cmd":"bioscall_dump","index":63,"table":"0xA0"})", 1},
      {R"({"cmd":"bioscall_dump","table":"0xB0"})", 1},
      {R"({"cmd":"bioscall_dump","tail":3})", 3},
      {R"({"cmd":"bioscall_dump","tail":10,"index":23})", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const JsonValue v = run(c.line);
    EXPECT_EQ(count_of(v, v.at("counts").kind == JsonValue::Array ? "counts" : "entries"), c.rows);
  }
  const JsonValue entries = run(R"({"cmd":"bioscall_dump","tail":1})");
  EXPECT_EQ(entries.at("entries").items[0].at("current_func").text, "0x80077000");
  EXPECT_EQ(entries.at("entries").items[0].at("table").text, "0x000000B0");
  g_debug_current_func_addr = 0;
  const JsonValue counts = run(R"({"cmd":"bioscall_dump","index":63,"table":"0xA0"})");
  EXPECT_EQ(num(counts.at("counts").items[0], "count"), 2);
  // unique covers all pairs recorded, not just the single row that passed the filter.
  EXPECT_EQ(num(counts, "unique"), 3);
}

// ---- dispatch and function traces -------------------------------------------------------------------

TEST_F(DebugTraceCommands, ArmingTheDispatchTrace) {
  const JsonValue zero = run(R"({"cmd":"fntrace_arm","id":4,"target":"0"})");
  EXPECT_EQ(zero.members.size(), 2u) << "only id and ok";
  EXPECT_EQ(num(run(R"({"cmd":"fntrace_armed"})"), "count"), 0);
  double armed = 0;
  // to_string writes decimal digits that the command reads as hexadecimal: i = 1 gives 0x80010010
  // and i = 33 gives 0x80010330. All 33 targets differ, so the count stops at 32 because the table
  // is full and not because one was a repeat.
  for (int i = 1; i <= 33; ++i)
    armed = num(run("{\"cmd\":\"fntrace_arm\",\"target\":\"0x" + std::to_string(80010000 + i * 10) + "\"}"), "armed");
  EXPECT_EQ(armed, 32);
  EXPECT_EQ(run(R"({"cmd":"fntrace_arm"})").at("error").text, "missing target");
  EXPECT_EQ(num(run(R"({"cmd":"fntrace_arm","target":"nothex"})"), "armed"), 0) << "not hexadecimal reads as 0";
}

TEST_F(DebugTraceCommands, DispatchTraceDumpWindows) {
  fntrace_arm(-1);
  CPUState cpu{};
  for (uint32_t i = 0; i < 5; ++i) fntrace_record(&cpu, 0x80020000 + 4 * i);
  // Entry i has target 0x80020000 + 4 * i. The listing is newest first until a sequence bound is
  // given, which turns it oldest first; seq_hi 0 sets no upper limit but still has that effect.
  // Upper bounds are exclusive: sequences 2 to 4 give 2 and 3, and targets up to 0x8002000C leave
  // out entry 3, which has exactly that address.
  struct Case {
    const char *line;
    std::initializer_list<int> seqs;
  } cases[] = {
      {R"({"cmd":"fntrace_dump"})", {4, 3, 2, 1, 0}},
      {R"({"cmd":"fntrace_dump","count":2})", {4, 3}},
      {R"({"cmd":"fntrace_dump","seq_hi":0})", {0, 1, 2, 3, 4}},
      {R"({"cmd":"fntrace_dump","seq_lo":2,"seq_hi":4})", {2, 3}},
      {R"({"cmd":"fntrace_dump","seq_lo":9})", {}},
      {R"({"cmd":"fntrace_dump","target_lo":"0x80020004","target_hi":"0x8002000C"})", {2, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(seqs_of(c.line), std::vector<int>(c.seqs));
  }
  run(R"({"cmd":"fntrace_clear"})");
  EXPECT_EQ(num(run(R"({"cmd":"fntrace_dump"})"), "total"), 0);
}

TEST_F(DebugTraceCommands, FunctionRingsNeedTheStartAndHoldTheirLimits) {
  EXPECT_EQ(run(R"({"cmd":"fn_entry_dump"})").at("error").text, "not initialized");
  EXPECT_EQ(run(R"({"cmd":"fn_entry_tail"})").at("error").text, "not initialized");
  debug_traces_alloc();
  // 2100 entries are more than the 2048 a single reply may list, so the next check meets the cap
  // and not the end of the data.
  for (uint32_t i = 0; i < 2100; ++i) {
    DebugFnEntry e{};
    e.func = 0x80030000;
    debug_fn_entry_append(e);
  }
  EXPECT_EQ(count_of(run(R"({"cmd":"fn_entry_dump","count":5000})"), "entries"), 2048u);
  EXPECT_EQ(count_of(run(R"({"cmd":"fn_entry_dump","addr_lo":"0x80030004"})"), "entries"), 0u);
  const JsonValue tail = run(R"({"cmd":"fn_entry_tail","count":3})");
  ASSERT_EQ(count_of(tail, "entries"), 3u);
  // The newest three of 2100 entries are 2097, 2098 and 2099, listed oldest first.
  EXPECT_EQ(num(tail.at("entries").items[0], "seq"), 2097);
  EXPECT_EQ(tail.at("entries").items[0].at("depth").kind, JsonValue::Null) << "the tail leaves out depth";
  EXPECT_EQ(num(run(R"({"cmd":"fn_stats"})"), "entry_total"), 2100);
  run(R"({"cmd":"fn_clear"})");
  EXPECT_EQ(num(run(R"({"cmd":"fn_stats"})"), "entry_total"), 0);
  // The exit ring was allocated along with the entry ring, so an empty list is expected here and
  // not the error from the top of the test.
  EXPECT_EQ(count_of(run(R"({"cmd":"fn_exit_dump"})"), "entries"), 0u);
}

TEST_F(DebugTraceCommands, FunctionFilterKeepsTheBoundNotGiven) {
  run(R"({"cmd":"fn_filter","lo":"0x1000","hi":"0x2000"})");
  // Only hi is sent, so the lo in the reply must come from the request before it.
  const JsonValue v = run(R"({"cmd":"fn_filter","hi":"0x3000"})");
  EXPECT_EQ(v.at("lo").text, "0x00001000");
  EXPECT_EQ(v.at("hi").text, "0x00003000");
  EXPECT_EQ(num(v, "active"), 1);
  EXPECT_EQ(num(run(R"({"cmd":"fn_disable"})"), "active"), 0);
  EXPECT_EQ(run(R"({"cmd":"fn_stats"})").at("filter_hi").text, "0x00003000") << "the bounds stay";
}

TEST_F(DebugTraceCommands, UnknownDispatchSummaryCountsOnlyRetainedEntriesAfterward) {
  // Three records share one physical address and a fourth has its own, so the summary folds four
  // entries into two rows.
  for (int i = 0; i < 3; ++i) psx_unknown_dispatch_record(0x80050000, 0x50000, 0, 0, 0);
  psx_unknown_dispatch_record(0x80060000, 0x60000, 0, 0, 0);
  const JsonValue first = run(R"({"cmd":"unknown_dispatch_log"})");
  ASSERT_EQ(count_of(first, "summary"), 2u);
  EXPECT_EQ(first.at("summary").items[0].at("phys").text, "0x00050000");
  EXPECT_EQ(num(first.at("summary").items[0], "count"), 3);
  const JsonValue second = run(R"({"cmd":"unknown_dispatch_log"})");
  EXPECT_EQ(num(second.at("summary").items[0], "count"), 3) << "rebuilt from the ring, not spent";
  const JsonValue tail = run(R"({"cmd":"unknown_dispatch_log","tail":2})");
  EXPECT_EQ(num(tail, "tail"), 2);
  EXPECT_EQ(tail.at("entries").items[1].at("phys").text, "0x00060000");
}

// A missing or zero address is answered with found false and not with an error. The last check
// shows that adding an address to the set does not put it in the list that dispatch_tail reads.
TEST_F(DebugTraceCommands, DispatchAddressSet) {
  debug_dispatch_unique_add(0x80070000);
  struct Case {
    const char *line;
    bool found;
  } cases[] = {
      {R"({"cmd":"dispatch_check"})", false},
      {R"({"cmd":"dispatch_check","addr":0})", false},
      {R"({"cmd":"dispatch_check","addr":"0x80070000"})", true},
      {R"({"cmd":"dispatch_check","addr":"0x80070004"})", false},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.line).at("found").flag, c.found) << c.line;
  EXPECT_EQ(count_of(run(R"({"cmd":"dispatch_tail"})"), "addrs"), 0u);
}

// ---- probes -------------------------------------------------------------------------------------

TEST_F(DebugTraceCommands, PcProbeArming) {
  // Zeros and repeats in pcs are dropped, so three items leave one. The eight given addresses and
  // those that nd_intro adds come to 16 together. Each arm replaces the one before, or the third
  // case would not report 8.
  struct Case {
    const char *line;
    int n_pcs;
  } cases[] = {
      {R"({"cmd":"pc_probe_arm","pcs":"0x80010000,0x80010000,0"})", 1},
      {R"({"cmd":"pc_probe_arm","nd_intro":1,"pcs":"0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8"})", 16},
      {R"({"cmd":"pc_probe_arm","nd_intro":3})", 8},
  };
  for (const Case &c : cases) EXPECT_EQ(num(run(c.line), "n_pcs"), c.n_pcs) << c.line;
  // The only address given is 0, which is dropped, so nothing is left to arm.
  const JsonValue failed = run(R"({"cmd":"pc_probe_arm","pcs":"0"})");
  EXPECT_EQ(failed.at("error").text, "pc_probe_arm needs pcs=... and/or nd_intro=1..5");
  EXPECT_EQ(debug_start_state()->probe_armed, 0) << "a failed arm leaves the probe cleared";
  EXPECT_EQ(debug_start_state()->probe_count, 0u);
  // Spaces separate addresses as well as commas do. The sample count of 100 is lowered to 64, and
  // the dump shows each address in its physical form, so 0x80020000 comes back as 0x00020000.
  run(R"({"cmd":"pc_probe_arm","pcs":"0x80010000 0x80020000","n":100})");
  const JsonValue dump = run(R"({"cmd":"pc_probe_dump"})");
  EXPECT_EQ(num(dump, "samples_n"), 0);
  EXPECT_EQ(num(dump, "sample_max"), 64);
  ASSERT_EQ(count_of(dump, "slots"), 2u);
  EXPECT_EQ(dump.at("slots").items[1].at("pc").text, "0x00020000");
  EXPECT_EQ(num(dump.at("slots").items[0], "count"), 0);
  EXPECT_EQ(count_of(dump, "samples"), 0u);
}

TEST_F(DebugTraceCommands, CycleWatchTimesAnchorToEnd) {
  const JsonValue kseg1 = run(R"({"cmd":"cyc_watch","pc":"0x80010000","end":"0xA0000000"})");
  EXPECT_EQ(kseg1.at("end_phys").text, "0x00000000");
  EXPECT_EQ(num(kseg1, "region"), 0);
  EXPECT_EQ(run(R"({"cmd":"cyc_watch"})").at("error").text, "cyc_watch requires pc");
  run(R"({"cmd":"cyc_watch","pc":"0x80010000","end":"0x80010100","n":2})");
  // The second argument is the cycle count, and the call returns 1 only when it completes a
  // measurement. The two results are 350 - 100 = 250 and 460 - 400 = 60. With n at 2 the second
  // one disarms the watch, so the next anchor opens nothing, yet both entries can still be read.
  EXPECT_EQ(debug_cyc_watch_observe(0x80010000, 100), 0) << "the anchor opens a measurement";
  EXPECT_EQ(debug_cyc_watch_observe(0x00010100, 350), 1) << "any segment of the end closes it";
  debug_cyc_watch_observe(0x80010000, 400);
  debug_cyc_watch_observe(0x80010000, 400);  // the same pair again is ignored
  EXPECT_EQ(debug_cyc_watch_observe(0x80010100, 460), 1);
  EXPECT_EQ(debug_cyc_watch_observe(0x80010000, 500), 0) << "disarmed at the hit limit";
  const JsonValue dump = run(R"({"cmd":"cyc_watch_dump"})");
  EXPECT_EQ(num(dump, "armed"), 0);
  ASSERT_EQ(count_of(dump, "entries"), 2u);
  EXPECT_EQ(num(dump.at("entries").items[0], "cycles"), 250);
  EXPECT_EQ(dump.at("entries").items[0].at("pc").text, "0x00010100") << "the physical end address";
  EXPECT_EQ(num(dump.at("entries").items[1], "cycles"), 60);
  run(R"({"cmd":"cyc_watch_clear"})");
  EXPECT_EQ(num(run(R"({"cmd":"cyc_watch_dump"})"), "hits"), 0);
}

TEST_F(DebugTraceCommands, CallFocusWindows) {
  EXPECT_EQ(run(R"({"cmd":"call_focus_dump"})").at("error").text, "call_focus not initialized");
  debug_traces_alloc();
  for (uint32_t i = 0; i < 4; ++i) {
    DebugCallFocusEntry e{};
    // The filters read the function from v[0] and the frame from v[3]. Even entries get 0x80040000
    // and odd ones 0x80040010.
    e.v[0] = 0x80040000 + 0x10 * (i % 2);
    e.v[3] = i;  // frame
    debug_call_focus_append(e);
  }
  // Both upper bounds are exclusive here, unlike the frame bound of thread_trace: frames 1 to 3
  // give entries 1 and 2. A seq_hi past the end is harmless, and func 0xFFFFFFFF is matched
  // literally instead of standing for any function.
  struct Case {
    const char *line;
    std::initializer_list<int> seqs;
  } cases[] = {
      {R"({"cmd":"call_focus_dump"})", {0, 1, 2, 3}},
      {R"({"cmd":"call_focus_dump","func":"0xFFFFFFFF"})", {}},
      {R"({"cmd":"call_focus_dump","func":"0x80040010"})", {1, 3}},
      {R"({"cmd":"call_focus_dump","newest":1,"count":2})", {3, 2}},
      {R"({"cmd":"call_focus_dump","frame_lo":1,"frame_hi":3})", {1, 2}},
      {R"({"cmd":"call_focus_dump","seq_lo":2,"seq_hi":99})", {2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(seqs_of(c.line), std::vector<int>(c.seqs));
  }
  EXPECT_EQ(num(run(R"({"cmd":"call_focus_stats"})"), "newest_seq"), 3);
  run(R"({"cmd":"call_focus_reset"})");
  EXPECT_EQ(num(run(R"({"cmd":"call_focus_stats"})"), "total"), 0);
}

TEST_F(DebugTraceCommands, RegisterWatches) {
  const JsonValue ra = run(R"({"cmd":"ra_load_watch","value":"0x80012345"})");
  EXPECT_EQ(ra.at("watch").text, "0x80012345");
  EXPECT_EQ(ra.at("regs").members.size(), 32u);
  EXPECT_EQ(ra.at("regs").members[31].first, "ra");
  // Without hi the upper bound is 0, below lo, and the watch stays unarmed.
  const JsonValue s3 = run(R"({"cmd":"s3_smear_watch","lo":"0x80100000"})");
  EXPECT_FALSE(s3.at("armed").flag);
  EXPECT_EQ(s3.at("hi").text, "0x00000000");
  EXPECT_TRUE(run(R"({"cmd":"s3_smear_watch","lo":"0x80100000","hi":"0x80200000"})").at("armed").flag);
  EXPECT_TRUE(run(R"({"cmd":"s3_smear_watch"})").at("armed").flag) << "without lo it only reads";
}

// ---- host timing rings and the event ring -------------------------------------------------------------

// The span ring is the process's own and other tests fill it too, so the
// test reads the window of the spans it recorded.
TEST_F(DebugTraceCommands, HostRingsReadFromTheirWindow) {
  const uint64_t before = host_span_total();
  for (int i = 0; i < 3; ++i) host_span_record(HOST_SPAN_DISC_READ, 1000 + i, 100, i);
  for (int i = 0; i < 2; ++i) host_frame_stamp(i, 0, 0);
  const uint64_t spans = host_span_total();
  ASSERT_EQ(spans, before + 3);
  const JsonValue mine = run("{\"cmd\":\"host_span_ring\",\"from\":" + std::to_string(before) + "}");
  ASSERT_EQ(count_of(mine, "events"), 3u);
  for (int i = 0; i < 3; ++i) {
    const JsonValue &e = mine.at("events").items[size_t(i)];
    EXPECT_EQ(e.items[0].number, double(before + uint64_t(i))) << "its sequence";
    EXPECT_EQ(e.items[1].text, "disc_read");
    EXPECT_EQ(e.items[6].number, i) << "its sector";
  }
  // A start below the oldest span held is moved up to it, so this holds whether or not the ring
  // has already dropped its first spans.
  const JsonValue below = run(R"({"cmd":"host_span_ring","from":0,"n":1})");
  ASSERT_EQ(count_of(below, "events"), 1u);
  EXPECT_EQ(below.at("events").items[0].items[0].number, below.at("oldest").number) << "from the oldest held";
  // Starting at the total means starting just past the newest span, which gives an empty list.
  const JsonValue above = run("{\"cmd\":\"host_span_ring\",\"from\":" + std::to_string(spans) + "}");
  EXPECT_EQ(count_of(above, "events"), 0u);
  const JsonValue stamps = run(R"({"cmd":"frame_wall_ring","n":0})");
  EXPECT_EQ(num(stamps, "stride"), 6);
  // The stamps are one flat array, so a single stamp is six numbers, as the stride says.
  EXPECT_EQ(count_of(stamps, "f"), 6u) << "n 0 lists one stamp";
}

TEST_F(DebugTraceCommands, EventRingTailIsCappedAndTheDumpStaysInTheCurrentFolder) {
  for (int i = 0; i < 5000; ++i) event_ring_record(EV_DMA_KICK, 0);
  const JsonValue tail = run(R"({"cmd":"event_ring_tail","n":10000})");
  ASSERT_TRUE(tail.at("ok").flag);
  // Both the 5000 events recorded and the 10000 asked for exceed the cap. The lower bound below
  // keeps an almost empty reply from passing.
  EXPECT_LE(count_of(tail.at("ring"), "events"), 4000u);
  EXPECT_GT(count_of(tail.at("ring"), "events"), 100u);

  // The process id keeps test runs at the same time apart. The command works from the inner folder
  // sub, so a path that escaped by one level would land in dir, which the test owns and can look
  // into.
  const fs::path dir = fs::temp_directory_path() / ("qv_event_dump_" + std::to_string(getpid()));
  fs::create_directories(dir / "sub");
  const fs::path before = fs::current_path();
  fs::current_path(dir / "sub");
  // A link inside the folder to the folder above: writing through it would
  // leave the folder.
  fs::create_directory_symlink(dir, "link");
  // One character more than the longest path accepted.
  const std::string long_path(256, 'p');
  struct Case {
    std::string line;
    const char *file;   // null: refused
    const char *error;  // the refusal's words
    const char *reason = nullptr;  // with it, the error is exactly the command's sentence
  } cases[] = {
      {R"({"cmd":"event_ring_dump"})", "event_ring.json", nullptr},
      {R"({"cmd":"event_ring_dump","path":"./x//ring2.json"})", "x/ring2.json", nullptr},
      {R"({"cmd":"event_ring_dump","path":"a/../ring.json"})", nullptr, "outside the current folder"},
      {R"({"cmd":"event_ring_dump","path":"../escaped.json"})", nullptr, "outside the current folder"},
      {R"({"cmd":"event_ring_dump","path":"/tmp/escaped.json"})", nullptr, "outside the current folder"},
      {R"({"cmd":"event_ring_dump","path":"link/escaped.json"})", nullptr, "outside the current folder"},
      {R"({"cmd":"event_ring_dump","path":")" + long_path + R"("})", nullptr, "longer than 255 characters"},
      {R"({"cmd":"event_ring_dump","path":"nowhere/ring.json"})", nullptr, "event_ring file open failed",
       "a folder on the path does not exist"},
      {R"({"cmd":"event_ring_dump","path":"pipe"})", nullptr, "event_ring file open failed",
       "path names something other than a plain file"},
  };
  fs::create_directories("x");
  // A plain open for writing on a pipe that has no reader waits for one, so a command that did not
  // look at the file type first could hang the test here.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const JsonValue v = run(c.line.c_str());
    if (c.file) {
      EXPECT_EQ(v.at("file").text, c.file);
      EXPECT_TRUE(fs::exists(c.file));
    } else {
      EXPECT_FALSE(v.at("ok").flag);
      if (c.reason) {
        EXPECT_EQ(v.at("error").text, c.error);
        EXPECT_EQ(v.at("reason").text, c.reason);
      } else {
        EXPECT_NE(v.at("error").text.find(c.error), std::string::npos) << v.at("error").text;
      }
    }
  }
  // Both "../escaped.json" and "link/escaped.json" would have ended up at this place.
  EXPECT_FALSE(fs::exists(dir / "escaped.json"));
  EXPECT_FALSE(fs::exists(long_path.substr(0, 255))) << "a long path is refused, not cut to another name";
  // The current folder belongs to the whole process. It has to be restored before the removal, or
  // later tests would run from a folder that no longer exists.
  fs::current_path(before);
  fs::remove_all(dir);
  EXPECT_TRUE(run(R"({"cmd":"event_ring_clear"})").at("cleared").flag);
}

}  // namespace
