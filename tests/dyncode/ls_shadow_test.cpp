// tests/dyncode/ls_shadow_test.cpp — the load/store trace: its capacity,
// replay matching and mismatch kinds, the verdicts of a shadow-diff run, the
// suppression depth, recording through the real memory path and an
// interpreted replay served from the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dyncode/dirty_ram_interp.h"
#include "dyncode/interp.h"
#include "dyncode/ls_shadow.h"
#include "tests/dyncode/interp_fixture.h"

namespace {

using namespace qv::dyncode_test;

constexpr uint32_t kData = 0x80100000u;

TEST_F(InterpTest, RecordingKeeps65536EntriesAndThenOverflows) {
  ASSERT_EQ(ls_shadow_record_begin(), 1);
  for (uint32_t i = 0; i < 65537; ++i) ls_read_hook(kData + 4 * (i & 255), 4, i);
  EXPECT_EQ(ls_trace_count(), 65536u);
  EXPECT_EQ(ls_trace_overflowed(), 1);
  uint32_t n = 0;
  int saw = -1;
  EXPECT_EQ(ls_shadow_record_end(&n, &saw), 0) << "an overflowed recording cannot be replayed";
  EXPECT_EQ(n, 65536u);
  EXPECT_EQ(saw, 0);
  EXPECT_EQ(ls_shadow_replay_begin(), 0);
}

TEST_F(InterpTest, ReplayMatchesEntriesAndReportsTheFirstMismatch) {
  struct Case {
    const char *what;
    bool read;           // the replay's access after the recorded read
    uint32_t addr, value;
    uint32_t kind;       // 0 = match
    bool advances;
  };
  const Case cases[] = {
      {"the same read", true, kData, 0, 0, true},
      {"a read of another address", true, kData + 8, 0, 1, false},
      {"a write where a read was recorded", false, kData, 5, 2, false},
  };
  for (const Case &c : cases) {
    ls_shadow_reset();
    ASSERT_EQ(ls_shadow_record_begin(), 1) << c.what;
    EXPECT_EQ(ls_read_hook(kData, 4, 0x1234u), 0x1234u);
    ls_write_hook(kData + 4, 4, 0x99u);
    ASSERT_EQ(ls_shadow_record_end(nullptr, nullptr), 1) << c.what;
    ASSERT_EQ(ls_shadow_replay_begin(), 1) << c.what;
    uint32_t got = 0xFFFFFFFFu;
    if (c.read) got = ls_read_hook(c.addr, 4, 0);
    else ls_write_hook(c.addr, 4, c.value);
    if (c.read) {
      EXPECT_EQ(got, c.kind ? 0u : 0x1234u) << c.what;
    }
    uint32_t idx, kind, pc, addr, exp, act;
    EXPECT_EQ(ls_shadow_replay_end(&idx, &kind, &pc, &addr, &exp, &act), 0) << c.what << ": one entry is left";
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(idx, c.advances ? 1u : 0u) << c.what;
    if (c.kind) {
      EXPECT_EQ(exp, c.addr) << c.what << ": expected = the replay's address";
      EXPECT_EQ(act, kData) << c.what << ": actual = the recorded address";
    }
  }
}

TEST_F(InterpTest, AWriteOfAnotherValueIsKindThreeAndStillAdvances) {
  ASSERT_EQ(ls_shadow_record_begin(), 1);
  ls_write_hook(kData, 4, 7);
  ASSERT_EQ(ls_shadow_record_end(nullptr, nullptr), 1);
  ASSERT_EQ(ls_shadow_replay_begin(), 1);
  ls_write_hook(kData, 4, 8);
  uint32_t idx, kind, exp, act;
  EXPECT_EQ(ls_shadow_replay_end(&idx, &kind, nullptr, nullptr, &exp, &act), 0);
  EXPECT_EQ(kind, 3u);
  EXPECT_EQ(idx, 1u);
  EXPECT_EQ(exp, 8u);
  EXPECT_EQ(act, 7u);
}

TEST_F(InterpTest, AnInterpretedReplayIsServedFromTheTraceAndMatches) {
  psx_host_write_word(kData, 0x00000041u);
  // LW v0, 0(a0); ADDIU v0, v0, 1; SW v0, 4(a0)
  const uint32_t code = 0x800A0000u;
  put(code, {lw(2, 4, 0), addiu(2, 2, 1), itype(0x2B, 4, 2, 4)});
  cpu.gpr[4] = kData;
  const CPUState start = cpu;
  ASSERT_EQ(ls_shadow_record_begin(), 1);
  run_until(code, code + 12);
  ASSERT_EQ(ls_shadow_record_end(nullptr, nullptr), 1);
  ASSERT_EQ(ls_trace_count(), 2u);
  EXPECT_EQ(ls_trace_entries()[0].kind, 0);
  EXPECT_EQ(ls_trace_entries()[1].value, 0x42u);
  // The replay reads 0x41 from the trace, not from RAM, and writes nothing.
  psx_host_write_word(kData, 0x99u);
  psx_host_write_word(kData + 4, 0);
  cpu = start;
  ASSERT_EQ(ls_shadow_replay_begin(), 1);
  run_until(code, code + 12);
  EXPECT_EQ(ls_shadow_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(cpu.gpr[2], 0x42u);
  EXPECT_EQ(word(kData + 4), 0u) << "a replay does not touch memory";
}

TEST_F(InterpTest, SuppressionNeverGoesBelowZero) {
  ls_suppress_end();
  EXPECT_EQ(g_ls_suppress_record, 0);
  ls_suppress_begin();
  ls_suppress_begin();
  ls_suppress_end();
  EXPECT_EQ(g_ls_suppress_record, 1);
  ls_suppress_end();
  ls_suppress_end();
  EXPECT_EQ(g_ls_suppress_record, 0);
}

TEST_F(InterpTest, LockstepReportsStartEmpty) {
  char buf[2048];
  ASSERT_GT(ls_get_diverge_json(buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf).rfind("{\"found\":0,\"kind\":\"none\",", 0), 0u) << buf;
  EXPECT_NE(std::string(buf).find("\"trace\":[]}"), std::string::npos) << buf;
  ASSERT_GT(ls_get_func_json(buf, sizeof buf), 0u);
  EXPECT_EQ(std::string(buf).rfind("{\"found\":0,\"kind\":\"none\",\"frame\":0,\"entry\":", 0), 0u) << buf;
}

}  // namespace
