// tests/state/savestate_machine_test.cpp — savestates and rewind on the
// machine. Loads that fail (a slot of another game, a snapshot whose pc is
// an exception vector, applied and then undone from the backup, a damaged
// file) each leave the running machine byte for byte as it was, and the
// player is told "Load failed". A rewind load puts back the captured moment
// byte for byte and forgets the newer snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/include/psx_cycles.h"
#include "state/rewind/psx_rewind.h"
#include "state/savestate/savestate.h"
#include "state/snapshot/boot_state.h"
#include "state/state_host.h"
#include "tests/state/machine_fixture.h"
#include "tests/state/snapshot_edit.h"

namespace qv_state_test {
namespace savestate_machine_test {

std::vector<std::string> g_notes;

const StateHostHooks kHost = {
    [](int is_load, int slot, int ok) {
      g_notes.push_back(std::string(is_load ? "load " : "save ") + std::to_string(slot) + (ok ? " ok" : " fail"));
    },
    nullptr, [] { g_notes.push_back("loaded"); }, nullptr, nullptr};

std::string slot_path(int slot) {
  char buf[700];
  return savestate_slot_path(slot, buf, sizeof buf) ? buf : "";
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
}

// A compressed snapshot of the machine as it stands, with pc and entry pc
// chosen.
std::vector<uint8_t> snapshot_with(CPUState &c, uint32_t pc, uint32_t entry) {
  CPUState copy = c;
  copy.pc = pc;
  uint8_t *data = nullptr;
  size_t size = 0;
  EXPECT_EQ(boot_state_save_buffer(&copy, bios_checksum(), entry, &data, &size), 1);
  std::vector<uint8_t> out(data, data + size);
  std::free(data);
  return out;
}

// The CPU record as the snapshot defines it: GTE data register 31 reads as
// the leading-bit count of register 30 (a restore stores it in that form,
// whatever stale word it held), and a HI/LO or GTE result that became ready
// in the past is ready now.
bool same_cpu(CPUState a, CPUState b) {
  const uint64_t now = psx_get_cycle_count();
  for (CPUState *c : {&a, &b}) {
    c->cop2_data[31] = 0;
    c->hilo_ready_cycle = std::max(c->hilo_ready_cycle, now);
    c->gte_ready_cycle = std::max(c->gte_ready_cycle, now);
  }
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SavestateMachine, AFailedLoadLeavesTheMachineByteForByteAsItWas) {
  boot_machine();
  state_host_register(&kHost);
  savestate_reset_for_test();
  savestate_set_content_scope(nullptr);
  savestate_set_title_blocked(0);
  savestate_set_disc_scope(0);
  savestate_configure((temp_dir() + "/machine_loads").c_str(), bios_checksum(), kEntryPc, "openbios", 0);

  struct Case {
    const char *what;
    std::vector<uint8_t> (*file)(CPUState &c, uint32_t pc);
    const char *log;
  };
  const Case kCases[] = {
      {"a slot of another game", [](CPUState &c, uint32_t pc) { return snapshot_with(c, pc, 0x80020000u); },
       "boot_state: reject — entry=80020000(want 80010000)"},
      {"a snapshot resuming at the exception vector",
       [](CPUState &c, uint32_t) { return snapshot_with(c, 0x80000080u, kEntryPc); }, "(null/undispatchable)"},
      {"a damaged section",
       [](CPUState &c, uint32_t pc) {
         EditSnapshot s = parse_snapshot(snapshot_with(c, pc, kEntryPc));
         const int at = find_section(s, BOOT_STATE_SECTION_RAM);
         s.sections[size_t(at)].stored.resize(s.sections[size_t(at)].stored.size() / 2);
         return build_snapshot(s);
       },
       "savestate: LOAD FAILED slot 0 "},
  };
  bool ran = false;
  run_until({20, 30}, [&](CPUState &c, uint32_t pc, size_t step) {
    if (step == 0) {
      // A moment of a different machine, so that an applied load shows.
      write_file(slot_path(0), snapshot_with(c, pc, kEntryPc));
      return;
    }
    ran = true;
    for (const Case &k : kCases) {
      write_file(slot_path(0), k.file(c, pc));
      g_notes.clear();
      const std::vector<uint8_t> before = raw_snapshot();
      const CPUState cpu_before = c;
      ASSERT_EQ(savestate_request_load(0), 1) << k.what;
      testing::internal::CaptureStderr();
      savestate_poll(&c, pc);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(k.log), std::string::npos) << k.what << ": " << err;
      const std::vector<uint8_t> after = raw_snapshot();
      EXPECT_EQ(after, before) << k.what << ": sections that differ: " << differing_sections(before, after);
      EXPECT_TRUE(same_cpu(cpu_before, c)) << k.what << ": the CPU record changed";
      EXPECT_EQ(g_notes, std::vector<std::string>{"load 0 fail"}) << k.what;
      EXPECT_EQ(savestate_take_load_failed(), 1) << k.what;
    }
  });
  EXPECT_TRUE(ran);
  state_host_register(nullptr);
}

std::vector<uint8_t> g_restored;

TEST(RewindMachine, ALoadPutsBackTheCapturedMomentAndForgetsTheNewer) {
  boot_machine();
  static const StateHostHooks kLoadHook = {nullptr, nullptr, [] { g_restored = raw_snapshot(); }, nullptr, nullptr};
  state_host_register(&kLoadHook);
  psx_rewind_reset_for_test();
  psx_rewind_set_enabled(1);
  psx_rewind_set_interval(1);
  testing::internal::CaptureStderr();
  psx_rewind_configure(bios_checksum(), kEntryPc);
  testing::internal::GetCapturedStderr();
  std::vector<uint8_t> captured;
  int after_load = -1;
  run_until({10, 11, 12, 20, 21}, [&](CPUState &c, uint32_t pc, size_t step) {
    if (step <= 2) {
      psx_rewind_note_frame();
      const int before = psx_rewind_snap_count();
      psx_rewind_poll(&c, pc);
      ASSERT_EQ(psx_rewind_snap_count(), before + 1) << "a capture at step " << step;
      if (step == 0) {
        c.pc = pc;  // the capture resumes where the safe point would continue
        captured = raw_snapshot();
      }
    } else if (step == 3) {
      ASSERT_EQ(psx_rewind_toggle(), 1);
      psx_rewind_move(-2);
      ASSERT_EQ(psx_rewind_accept(), 1);
      psx_rewind_poll(&c, pc);
      ADD_FAILURE() << "a good load does not return";
    } else {
      after_load = psx_rewind_snap_count();
    }
  });
  EXPECT_EQ(after_load, 1) << "the two newer snapshots are gone";
  ASSERT_FALSE(g_restored.empty());
  EXPECT_EQ(g_restored, captured) << "sections that differ: " << differing_sections(captured, g_restored);
  psx_rewind_reset_for_test();
  state_host_register(nullptr);
}

}  // namespace
}  // namespace qv_state_test
