// tests/tools/resume_test.cpp — resuming a translated function at any of
// its labels, with the state the function had when it reached that label,
// ends in the same registers and memory as running it from its start.
//
// The programs are translated with a hook at every block end; the hook
// records the state at the first arrival at each address.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "tests/tools/guest_runner.h"

namespace resume_test {

extern "C" const PsxGameDispatchLayout QV_GUEST_LAYOUT;

namespace {

using qv::testing::GuestMachine;

struct Snapshot {
  CPUState cpu;
  std::vector<uint8_t> ram;
};

GuestMachine *g_machine = nullptr;
bool g_recording = false;
std::map<uint32_t, Snapshot> g_first;

struct Final {
  uint32_t gpr[32], hi, lo, sr, epc;
  std::vector<uint8_t> ram;
};

Final final_state(GuestMachine &m) {
  Final f{};
  std::memcpy(f.gpr, m.cpu.gpr, sizeof f.gpr);
  f.hi = m.cpu.hi;
  f.lo = m.cpu.lo;
  f.sr = m.cpu.cop0[PSX_COP0_SR];
  f.epc = m.cpu.cop0[PSX_COP0_EPC];
  f.ram = m.ram();
  return f;
}

void expect_same(const Final &a, const Final &b, const std::string &what) {
  for (int r = 0; r < 32; ++r) EXPECT_EQ(a.gpr[r], b.gpr[r]) << what << " r" << r;
  EXPECT_EQ(a.hi, b.hi) << what;
  EXPECT_EQ(a.lo, b.lo) << what;
  EXPECT_EQ(a.sr, b.sr) << what;
  EXPECT_EQ(a.epc, b.epc) << what;
  EXPECT_TRUE(a.ram == b.ram) << what << ": RAM differs";
}

// Functions that stop the program or need particular inputs.
const std::set<std::string> kSkip = {"t_break", "t_syscall", "t_jump_table", "t_add", "t_sub", "t_addi_p1",
                                     "t_addi_m1", "t_cop1", "t_tlbr", "t_gte_disabled"};

}  // namespace

extern "C" void qv_test_block_hook(CPUState *cpu, uint32_t next) {
  if (!g_recording || g_first.count(next)) return;
  g_first[next] = Snapshot{*cpu, g_machine->ram()};
}

namespace {

TEST(Resume, EveryLabelOfEveryFunctionReachesTheStateOfARunFromItsStart) {
  GuestMachine m{&QV_GUEST_LAYOUT, QV_GUEST_EXE, QV_GUEST_ELF};
  g_machine = &m;
  const PsxGameDispatchLayout &g = QV_GUEST_LAYOUT;
  m.write32(0x80100000u, 0x11223344u);
  const CPUState start_cpu = m.cpu;
  const std::vector<uint8_t> start_ram = m.ram();
  int labels_checked = 0;

  for (const qv::translate::ElfSymbol &s : m.elf().symbols) {
    if (!s.is_function() || kSkip.count(s.name)) continue;
    const GameDispatchEntry *entry = m.row(s.value);
    ASSERT_NE(entry, nullptr) << s.name;
    // Inputs every test function accepts: a0 a small count and a valid
    // aligned address at once, a1..a3 small values, t1 a return path.
    auto reset = [&] {
      m.cpu = start_cpu;
      m.set_ram(start_ram);
      for (int r = 8; r <= 15; ++r) m.cpu.gpr[r] = qv::testing::kReturnSentinel;
    };
    reset();
    g_first.clear();
    g_recording = true;
    ASSERT_TRUE(m.call(s.value, 8, 0x10, 3, 4)) << m.error() << s.name;
    g_recording = false;
    const Final whole = final_state(m);
    const std::map<uint32_t, Snapshot> first = g_first;

    for (const auto &[addr, snap] : first) {
      const GameDispatchEntry *r = m.row(addr);
      // Labels of this function only (its rows share its code range).
      if (!r || r->resume_pc == 0 || r->range_first != entry->range_first) continue;
      m.cpu = snap.cpu;
      m.set_ram(snap.ram);
      ASSERT_TRUE(m.run(addr, qv::testing::kReturnSentinel)) << m.error() << s.name << std::hex << " at 0x" << addr;
      expect_same(final_state(m), whole, s.name + " resumed at " + std::to_string(addr));
      ++labels_checked;
    }
  }
  EXPECT_GT(labels_checked, 10);
  (void)g;
  g_machine = nullptr;
}

}  // namespace

}  // namespace resume_test
