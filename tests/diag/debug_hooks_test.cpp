// The debug hooks of the running system and the readers of debug request
// text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diag/diag_sources.h"
#include "diag/server/debug_hooks.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_trace_ranges.h"

namespace {

// A dispatch is recorded with the address as called, its physical address and three more values.
// The ring keeps the first, so entry 1 shows 0xA0123450, while the unique table is keyed by the
// second, so 0x80123450 and 0xA0123450 share one entry.
TEST(DebugHooks, UnknownDispatchesAreRingedAndCountedByPhysicalAddress) {
  // The counters belong to the process and the checks below expect absolute values (3 records, 2
  // addresses), so earlier records must go first.
  debug_hooks_reset_for_tests();
  psx_unknown_dispatch_record(0x80123450u, 0x00123450u, 1, 2, 3);
  psx_unknown_dispatch_record(0xA0123450u, 0x00123450u, 4, 5, 6);
  psx_unknown_dispatch_record(0x80000010u, 0x00000010u, 7, 8, 9);
  EXPECT_EQ(crash_trace_unknown_seq_get(), 3u);
  PsxUnknownDispatch e{};
  crash_trace_unknown_get(&e, 1);
  EXPECT_EQ(e.seq, 1u);
  EXPECT_EQ(e.addr, 0xA0123450u);
  EXPECT_EQ(e.ra, 4u);
  EXPECT_EQ(psx_unknown_dispatch_unique_count(), 2u);
  // The slot is the physical word number modulo the table size: 0x00123450 / 4 = 0x48D14. This
  // address was recorded before 0x00000010, so no other entry could have taken its slot.
  const PsxUnknownUnique u = psx_unknown_dispatch_unique((0x00123450u / 4) % PSX_UNKNOWN_UNIQUE_SLOTS);
  EXPECT_EQ(u.phys, 0x00123450u);
  EXPECT_EQ(u.count, 2u) << "two segments, one physical address";
  // Known and unknown dispatches are counted apart: the three records above leave this sequence at
  // 0.
  EXPECT_EQ(crash_trace_dispatch_seq_get(), 0u);
  EXPECT_EQ(crash_trace_dispatch_ring_get(123), 0u);
  char text[512];
  const int n = ce_profile_json(text, sizeof text);
  // The string is cut at the returned length, so a wrong return value fails here as surely as
  // wrong text. With nothing profiled, cur_frame is 0xFFFFFFFF, which differs from frame 0.
  EXPECT_EQ(std::string(text, size_t(n)),
            "{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,\"kb\":0,"
            "\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}");
  EXPECT_EQ(debug_server_get_tcp_stall_ms(), 0u);
  // The serial port's register-write hook takes the register, the value
  // and the width of the write, and records nothing.
  debug_server_log_sio_write(0x1F80104Au, 0x1003u, 2);
  EXPECT_EQ(crash_trace_unknown_seq_get(), 3u);
  EXPECT_EQ(crash_trace_dispatch_seq_get(), 0u);
}

// A read is recorded when the current frame equals the armed one and the address lies in the
// half-open window, start included and end excluded. The one matching row comes last, so its
// record is the first in the list.
TEST(DebugHooks, TheReadWatchRecordsOnlyItsWindowInItsFrame) {
  // Static, because a lambda without captures can read it only then.
  static uint64_t frame = 7;
  PsxDiagSources s{};
  s.host_frame = [] { return frame; };
  psx_diag_sources_register(&s);
  struct Case {
    const char *what;
    // -1 arms no frame at all.
    int64_t record_frame;
    uint32_t addr;
    uint32_t recorded;
  };
  for (const Case &c : {Case{"no frame armed", -1, 0x1000, 0}, Case{"another frame", 6, 0x1000, 0},
                        Case{"below the window", 7, 0x0FFC, 0}, Case{"at its end", 7, 0x2000, 0},
                        Case{"inside", 7, 0x1FFC, 1}}) {
    // The host frame is 7 throughout. With the window 0x1000 to 0x2000, the read at 0x1FFC is its
    // last word and is kept; 0x2000 is already outside.
    psx_read_watch_set(0x1000, 0x2000, c.record_frame);
    debug_server_trace_ram_read_watch(c.addr, 0xCAFE);
    EXPECT_EQ(psx_read_record_count(), c.recorded) << c.what;
  }
  const PsxReadRecord *r = psx_read_record_get(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(psx_read_record_kind_name(r->kind), "ramr");
  EXPECT_EQ(r->val, 0xCAFEu);
  // The window and the sources outlive this test, so both are put back before another test reads
  // memory through the hook.
  psx_read_watch_set(0, 0, -1);
  psx_diag_sources_reset();
}

// Both readers get the same line and may see it differently. A bare 12 is the number 12 but the
// text "0xC", while a quoted "12" stays as written.
TEST(DebugRequest, IntegerAndTextReadersTable) {
  struct Case {
    const char *line, *key;
    // No row holds -7 as a value, so -7 can only mean that the key is absent or its value is no
    // number.
    int number;          // fallback -7
    const char *text;    // null: absent
  };
  // Numbers past the int range stop at 2147483647, so an address such as 2147549184 (0x80010000)
  // survives only in the text reader. A leading zero makes 010 octal 8 for the integer reader but
  // decimal 10, "0xA", for the text reader. A quoted value ends at the first quote, even an
  // escaped one.
  const Case kCases[] = {
      {"{\"id\":12}", "id", 12, "0xC"},
      {"{\"id\":\"12\"}", "id", 12, "12"},
      {"{\"n\":0x10}", "n", 16, "0x10"},
      {"{\"n\":010}", "n", 8, "0xA"},  // a bare all-digit value reads as decimal text
      {"{\"n\":true}", "n", -7, "true"},
      {"{\"n\":-5}", "n", -5, "-5"},
      {"{\"n\":99999999999}", "n", 2147483647, "0x174876E7FF"},
      {"{\"addr\":2147549184}", "addr", 2147483647, "0x80010000"},
      {"{\"x\":1}", "n", -7, nullptr},
      {"{\"s\":\"say \\\"hi\\\"\"}", "s", -7, "say \\"},
      {"{\"a\":\"see \"b\":3 here\",\"b\":4}", "b", 3, "0x3"},  // the first occurrence wins
      {"{\"n\":,}", "n", -7, ""},
      {"{\"n\":abc\t,\"m\":1}", "n", -7, "abc"},  // a bare value ends at a blank, tab included
  };
  for (const Case &c : kCases) {
    EXPECT_EQ(json_get_int(c.line, c.key, -7), c.number) << c.line;
    char out[32];
    const char *got = json_get_str(c.line, c.key, out, sizeof out);
    if (!c.text) {
      EXPECT_EQ(got, nullptr) << c.line;
    } else {
      ASSERT_NE(got, nullptr) << c.line;
      EXPECT_STREQ(got, c.text) << c.line;
    }
  }
  char small[5];
  EXPECT_STREQ(json_get_str("{\"s\":\"abcdefgh\"}", "s", small, sizeof small), "abcd") << "cut to capacity - 1";
}

// Without bounds the window is the newest 1048576 entries: a total of 2000000 starts at 951424,
// and a total of 100 starts at 0. The count defaults to 256 and is held between 1 and 2048. A bare
// "40" is decimal as a sequence number, but a bare "80010000" is hexadecimal as an address.
TEST(DebugRequest, FunctionDumpWindowTable) {
  struct Case {
    const char *request;
    uint64_t total;
    uint64_t seq_lo, seq_hi;
    uint32_t addr_lo, addr_hi, count;
  };
  const Case kCases[] = {
      {"{}", 100, 0, 100, 0, 0xFFFFFFFFu, 256},
      {"{}", 2000000, 2000000 - 1048576, 2000000, 0, 0xFFFFFFFFu, 256},
      {"{\"count\":5000}", 10, 0, 10, 0, 0xFFFFFFFFu, 2048},
      {"{\"count\":0}", 10, 0, 10, 0, 0xFFFFFFFFu, 1},
      {"{\"seq_lo\":\"0x10\",\"seq_hi\":\"40\",\"addr_lo\":\"80010000\",\"addr_hi\":\"0x8001FFFF\"}", 100, 16, 40,
       0x80010000u, 0x8001FFFFu, 256},
  };
  for (const Case &c : kCases) {
    uint64_t lo = 0, hi = 0;
    uint32_t alo = 0, ahi = 0, count = 0;
    EXPECT_EQ(fn_dump_parse(c.request, c.total, &lo, &hi, &alo, &ahi, &count), c.count) << c.request;
    EXPECT_EQ(lo, c.seq_lo) << c.request;
    EXPECT_EQ(hi, c.seq_hi) << c.request;
    EXPECT_EQ(alo, c.addr_lo) << c.request;
    EXPECT_EQ(ahi, c.addr_hi) << c.request;
    EXPECT_EQ(count, c.count) << c.request;
  }
}

// Pairs are separated by semicolons, and each needs a start below its end. Addresses lose their
// segment bits, so 0x80010000 is stored as 0x00010000.
TEST(DebugTraceRanges, ParserTable) {
  struct Case {
    const char *text;
    int capacity;
    // The number of pairs, -1 for malformed text, or -2 when there are more pairs than the
    // capacity.
    int result;
    std::vector<uint32_t> pairs;
  };
  const Case kCases[] = {
      {"0x80010000,0x80020000", 4, 1, {0x00010000u, 0x00020000u}},
      {" 16 , 32 ; 0x40,0x80 ", 4, 2, {16, 32, 0x40, 0x80}},
      {"   \t", 4, 0, {}},
      {"", 4, 0, {}},
      {"32,16", 4, -1, {}},
      {"16,16", 4, -1, {}},
      {"1,2;3,4;5,6", 2, -2, {}},
      {"1,2;", 4, -1, {}},
      {"1,2; ", 4, -1, {}},
      {"-1,2", 4, -1, {}},
      {"1,", 4, -1, {}},
      {"1 2", 4, -1, {}},
      {"1,2 x", 4, -1, {}},
      {"1,99999999999", 4, -1, {}},
      {"010,0x10", 4, 1, {8, 16}},
  };
  for (const Case &c : kCases) {
    // Capacity counts pairs, not words: eight words hold the four pairs of the largest capacity in
    // the table.
    uint32_t out[8] = {};
    EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, out, c.capacity), c.result) << c.text;
    for (size_t i = 0; i < c.pairs.size(); ++i) EXPECT_EQ(out[i], c.pairs[i]) << c.text << " " << i;
  }
  uint32_t out[2];
  EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, out, 1), -1);
  EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", nullptr, 1), -1);
  EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", out, -1), -1);
}

}  // namespace
