// tests/dyncode/ls_shadow_test.cpp — the load/store trace: its capacity,
// replay matching and mismatch kinds, the verdicts of a shadow-diff run, the
// suppression depth, recording through the real memory path and an
// interpreted replay served from the trace.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/interp/interp.h"
#include "dyncode/shadow/ls_shadow.h"
#include "runtime/include/psx_host.h"
#include "tests/dyncode/interp_fixture.h"

namespace ls_shadow_test {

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

// The code the checks replay: LW v0, 0(a0); ADDIU v0, v0, 1; SW v0, 4(a0);
// JR ra; NOP. What "native code" did is recorded by running a variant of it
// at the same address, which the true code then replaces: the replay meets
// the variant's trace.
constexpr uint32_t kFn = 0x800A0000u;
const uint32_t kTrue[] = {lw(2, 4, 0), addiu(2, 2, 1), itype(0x2B, 4, 2, 4)};

struct LockstepCase {
  const char *what;
  uint32_t variant[3];  // the recorded run's first three instructions
  const char *report;   // what the JSON report says after the check
};
const LockstepCase kBlockCases[] = {
    {"the same accesses", {lw(2, 4, 0), addiu(2, 2, 1), itype(0x2B, 4, 2, 4)}, "\"found\":0,\"kind\":\"none\""},
    {"another value stored", {lw(2, 4, 0), addiu(2, 2, 2), itype(0x2B, 4, 2, 4)},
     "\"found\":1,\"kind\":\"write-val\",\"frame\":100,\"block\":\"0x000A0000\",\"pc\":\"0x800A0008\","
     "\"addr\":\"0x80100004\",\"interp_expected\":\"0x00000042\",\"compiled_actual\":\"0x00000043\""},
    {"another address stored to", {lw(2, 4, 0), addiu(2, 2, 1), itype(0x2B, 4, 2, 8)},
     "\"found\":1,\"kind\":\"write-addr\""},
    {"another address read", {lw(2, 4, 8), addiu(2, 2, 1), itype(0x2B, 4, 2, 4)},
     "\"found\":1,\"kind\":\"read-addr\""},
};

// Block lockstep: in its frame window each block leader replays the block
// recorded since the previous leader and reports the first difference.
TEST_F(InterpTest, BlockLockstepReplaysEachBlockAgainstItsRecording) {
  *psx_host_frame_counter() = 100;
  for (const LockstepCase &c : kBlockCases) {
    ls_shadow_reset();
    ls_set_window(90, 110);
    psx_host_write_word(kData, 0x41u);
    cpu.gpr[4] = kData;
    put(kFn, {c.variant[0], c.variant[1], c.variant[2]});
    ASSERT_EQ(ls_at_leader(kFn & 0x1FFFFFFFu, &cpu), &cpu);
    run_until(kFn, kFn + 12);  // recorded
    ls_suppress_begin();       // the test's own store of the true code is no part of the run
    put(kFn, {kTrue[0], kTrue[1], kTrue[2]});
    ls_suppress_end();
    cpu.gpr[4] = kData;
    ls_at_leader((kFn + 12) & 0x1FFFFFFFu, &cpu);  // the next leader replays the block
    char buf[4096];
    ls_get_diverge_json(buf, sizeof buf);
    EXPECT_NE(std::string(buf).find(c.report), std::string::npos) << c.what << "\n" << buf;
    EXPECT_NE(std::string(buf).find("\"blocks_checked\":1,"), std::string::npos) << c.what << "\n" << buf;
  }
  // Outside the window nothing is recorded.
  ls_shadow_reset();
  ls_set_window(200, 210);
  ls_at_leader(kFn & 0x1FFFFFFFu, &cpu);
  EXPECT_EQ(g_ls_mode, 0);
  ls_shadow_reset();
}

// Function lockstep: a compiled function run in the window is recorded from
// its first leader and replayed at its exit; the replay must end where the
// compiled run ended, with the same registers, having consumed the trace.
TEST_F(InterpTest, FunctionLockstepReplaysTheWholeFunction) {
  struct Case {
    const char *what;
    uint32_t variant[3];
    int result;     // what the compiled function returned
    uint32_t gpr3;  // v1 as the compiled run left it
    const char *report;
  };
  const Case kCases[] = {
      {"the same run", {kTrue[0], kTrue[1], kTrue[2]}, 1, 0,
       "\"found\":0,\"kind\":\"none\",\"frame\":0,\"entry\":\"0x00000000\""},
      {"a register the replay does not produce", {kTrue[0], kTrue[1], kTrue[2]}, 1, 5,
       "\"found\":1,\"kind\":\"gpr\",\"frame\":100,\"entry\":\"0x800A0000\""},
      {"another value stored", {lw(2, 4, 0), addiu(2, 2, 2), itype(0x2B, 4, 2, 4)}, 1, 0,
       "\"found\":1,\"kind\":\"write-val\""},
      {"the compiled code did not handle the call", {kTrue[0], kTrue[1], kTrue[2]}, 0, 0,
       "\"found\":0,\"kind\":\"none\""},
  };
  *psx_host_frame_counter() = 100;
  for (const Case &c : kCases) {
    ls_shadow_reset();
    ls_func_set_window(90, 110);
    psx_host_write_word(kData, 0x41u);
    cpu.gpr[2] = cpu.gpr[3] = 0;
    cpu.gpr[4] = kData;
    cpu.gpr[31] = 0x80050000u;
    put(kFn, {c.variant[0], c.variant[1], c.variant[2], rtype(31, 0, 0, 0x08), kNop});
    ls_func_enter(kFn, &cpu);
    ls_at_leader(kFn & 0x1FFFFFFFu, &cpu);
    run_until(kFn, 0x80050000u);  // the "compiled" run, recorded
    cpu.pc = 0x80050000u;
    cpu.gpr[3] = c.gpr3;
    ls_suppress_begin();
    put(kFn, {kTrue[0], kTrue[1], kTrue[2]});
    ls_suppress_end();
    ls_func_exit(kFn, &cpu, c.result);
    char buf[4096];
    ls_get_func_json(buf, sizeof buf);
    const std::string json = buf;
    EXPECT_NE(json.find(c.report), std::string::npos) << c.what << "\n" << json;
    if (c.gpr3) { EXPECT_NE(json.find("\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000005\","
                                    "\"reg\":3"), std::string::npos) << json; }
    const bool checked = c.result != 0;
    EXPECT_EQ(json.find("\"segments_checked\":1,") != std::string::npos, checked) << c.what << "\n" << json;
    EXPECT_EQ(json.find("\"skipped_unhandled\":1,") != std::string::npos, !checked) << c.what << "\n" << json;
  }
  ls_shadow_reset();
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
